#include "Session/DamagedConfiguration.h"

#include "Foundation/AlertPresenter.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/UserDefaults.h"
#include "Session/Global.h"
#include "Session/OncePerFileState.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QXmlStreamReader>

#include <utility>

namespace {

// The state of each file that the suite last alerted about, shared by its programs.
const QString kAlertedSuite = QStringLiteral("com.corvane.configuration.alerted");

void showAccessAlert(const QString& path)
{
    CorvaneAlert::showAlert(QStringLiteral("Unable to access the Configuration file at %1. Document is not publicly "
                                           "accessible or you do not have permission to perform this action.")
                                .arg(path),
                            {Constants::OKButtonCaption()}, AlertStyle::Warning, Constants::CorvaneTitle(),
                            AlertAction::FirstButton);
}

// The suite counts the alert of a state of the file as it is shown, so a
// program that ends before its event loop could show it leaves it to the next.
// A file that changed while the alert waited has a state of its own, which its
// own read tells.
void showOnceFor(const QString& path, const QString& state)
{
    if (OncePerFileState::stateOf(path) != state)
        return;
    UserDefaults alerted(kAlertedSuite);
    if (alerted.string(path) == state)
        return;
    alerted.setValue(path, state);
    showAccessAlert(path);
}

// Every windowed program reads its logging settings before it has windows, and
// the watcher has none: the alert waits for a program that can show it. It
// waits for the event loop on every thread: no reader waits for the user, and
// a menu that reads the file as it opens answers the desktop before the alert
// comes up.
void alertOnce(const QString& path)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!AlertPresenter::installed() || !application)
        return;
    const QString state = OncePerFileState::stateOf(path);
    if (UserDefaults(kAlertedSuite).string(path) == state)
        return;
    QMetaObject::invokeMethod(application, [path, state] { showOnceFor(path, state); }, Qt::QueuedConnection);
}

}  // namespace

void DamagedConfiguration::tell(const QString& path, const QString& error)
{
    // A program reads its settings before its logging is switched on: the line
    // waits for a read that can write it.
    if (Global::LoggingEnabled() && OncePerFileState::first(path))
        CORVANE_LOG(QStringLiteral("The configuration file %1 cannot be used (%2): its settings are read as absent "
                                   "and the built-in values apply until it is mended; what a program reads once as "
                                   "it starts (the polling and retry settings of the watcher) is taken at the next "
                                   "start")
                        .arg(path, error),
                    LogLevel::Info, "CRE:GBL");
    alertOnce(path);
}

QString DamagedConfiguration::placeOfFault(const QByteArray& bytes)
{
    if (bytes.startsWith("bplist"))
        return {};
    QXmlStreamReader reader(bytes);
    QList<std::pair<QString, qint64>> open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            open.append({reader.name().toString(), reader.lineNumber()});
        else if (token == QXmlStreamReader::EndElement && !open.isEmpty())
            open.removeLast();
    }
    if (!reader.hasError())
        return {};
    // A value left open where its container closes ("<true>" for "<true/>") is
    // the usual slip of a hand edit: its own line is the one to mend.
    static const QStringList containers{QStringLiteral("plist"), QStringLiteral("dict"), QStringLiteral("array")};
    if (!open.isEmpty() && !containers.contains(open.last().first) && open.last().second < reader.lineNumber())
        return QStringLiteral("line %1: <%2> is not closed").arg(open.last().second).arg(open.last().first);
    return QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
}
