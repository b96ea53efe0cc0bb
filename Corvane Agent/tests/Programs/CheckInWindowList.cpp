// corvane-test-checkin-window: the agent's check-in documents window, made as
// the agent makes it, in the user's home and offscreen, for the demo, which has
// no status area to open it from. It prints the window's title, then one line
// of JSON per row (the document, its status and the server's message), and ends.
// With --from-the-menu the window opens through the status menu's Check In
// Documents command, as the user's click opens it, and nothing is printed when
// the command opens no window.
#include "AgentWindowFactory.h"
#include "AppDelegate.h"
#include "CheckInDocumentsViewController.h"
#include "StatusMenuController.h"

#include "Engine/PersistentController.h"
#include "Messaging/NotificationController.h"
#include "Platform/ProgramIdentity.h"
#include "Session/Global.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <memory>

namespace {

void list(const CheckInDocumentsViewController& window)
{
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
}

int openFromTheMenu()
{
    // As the agent starts: its alerts name the session's server.
    Global::installPorts();
    AgentWindowFactory windows;
    AppDelegate delegate(nullptr, &windows);
    StatusMenuController menu;
    menu.item(StatusMenuController::StatusMenuIndex::ResolveConflict)->trigger();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<CheckInDocumentsViewController*>(widget); window && window->isVisible()) {
            list(*window);
            return 0;
        }
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ProgramIdentity::set(QStringLiteral("com.corvane.test.checkinwindow"), QStringLiteral("Corvane Check-in Window"),
                         QStringLiteral("Corvane Check-in Window"));
    NotificationController::installPorts();
    PersistentController::installPorts();
    Global::GetUserCredentials();
    if (application.arguments().contains(QStringLiteral("--from-the-menu")))
        return openFromTheMenu();

    CheckInDocumentsViewController window;
    window.show();
    list(window);
    return 0;
}
