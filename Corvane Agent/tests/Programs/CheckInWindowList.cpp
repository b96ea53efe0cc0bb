// corvane-test-checkin-window: the agent's check-in documents window, made as
// the agent makes it, in the user's home and offscreen, for the demo, which has
// no status area to open it from. It prints the window's title, then one line
// of JSON per row (the document, its status and the server's message), and ends.
#include "CheckInDocumentsViewController.h"

#include "Engine/PersistentController.h"
#include "Messaging/NotificationController.h"
#include "Platform/ProgramIdentity.h"
#include "Session/Global.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ProgramIdentity::set(QStringLiteral("com.corvane.test.checkinwindow"), QStringLiteral("Corvane Check-in Window"),
                         QStringLiteral("Corvane Check-in Window"));
    NotificationController::installPorts();
    PersistentController::installPorts();
    Global::GetUserCredentials();

    CheckInDocumentsViewController window;
    window.show();
    QTextStream out(stdout);
    out << window.windowTitle() << Qt::endl;
    for (const QVariantMap& row : window.tableViewData()) {
        if (row.isEmpty())
            continue;
        const QJsonObject line{{"document", row.value(QStringLiteral("documentname")).toString()},
                               {"file", row.value(QStringLiteral("fullfilepath")).toString()},
                               {"status", row.value(QStringLiteral("currentstatus")).toString()},
                               {"message", row.value(QStringLiteral("failedmessage")).toString()}};
        out << QJsonDocument(line).toJson(QJsonDocument::Compact) << Qt::endl;
    }
    return 0;
}
