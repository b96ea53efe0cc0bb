// The automation consent for the application that started the action.
#include "Common/Common.h"

#include "Platform/AutomationConsent.h"
#include "Platform/ScriptRunner.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QCoreApplication>
#include <QThread>

#include <array>
#include <utility>

namespace {

// Finds out whether automation events may be sent to the application that started an action, and
// hands that application a cancel. A process name is mapped to a bundle id, the permission for it
// is read silently, and the user can be prompted only when that read reports consent as missing or
// refused. Both queries go through one helper and differ only in its flag. The cancel takes a
// separate path through a script and makes no consent check of its own.
const QString kTag = QStringLiteral("cvAI:CMMN");
const QString kLoadTag = QStringLiteral("cvAI:SPLASH:LOAD");

// The default for `where` is evaluated at the call, so an entry carries the caller's source
// location. Calling current() inside the body would make every entry point here instead.
void log(const QString& message, LogLevel level = LogLevel::Info, const QString& tag = kTag,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, tag, where);
}

bool onMainThread()
{
    // There is no instance before the application object is created; the answer is then false.
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

std::int32_t permission(const QString& bundle, bool askUserIfNeeded)
{
    return AutomationConsent::installed()->determinePermissionToAutomateTarget(bundle, askUserIfNeeded);
}

}  // namespace

bool Common::checkAuthforApp(const QString& processName) const
{
    log(QStringLiteral("Begin checkAuthforApp"));
    log(QStringLiteral("process name - ") + processName);
    const QString bundle = getBundleId(processName);
    log(QStringLiteral("bundleid - ") + bundle);
    // The order matters: && skips the request that may prompt when the silent check already
    // passes, so a user who has consented is not asked again.
    if (!getAuthStatus(bundle) && !askForAuthorization(bundle)) {
        log(QStringLiteral("Authorization failed"), LogLevel::Warning);
        return false;
    }
    log(QStringLiteral("End checkAuthforApp"));
    return true;
}

QString Common::getBundleId(const QString& processName)
{
    static const std::array<std::pair<const char*, const char*>, 12> table{{
        {"Word", "com.microsoft.Word"},
        {"Excel", "com.microsoft.Excel"},
        {"Powerpoint", "com.microsoft.PowerPoint"},
        {"Numbers", "com.apple.iWork.Numbers"},
        {"Keynote", "com.apple.iWork.Keynote"},
        {"Pages", "com.apple.iWork.Pages"},
        {"AppleMail", "com.apple.mail"},
        {"OutlookMail", "com.microsoft.Outlook"},
        {"AdobeAcrobat", "com.adobe.Acrobat.Pro"},
        {"TextEdit", "com.apple.TextEdit"},
        {"Preview", "com.apple.Preview"},
        {"SystemEvents", "com.apple.systemevents"},
    }};
    // The comparison is exact, letter case included: "Powerpoint" gives com.microsoft.PowerPoint,
    // while "PowerPoint" matches no entry and gives a null string.
    for (const auto& [name, bundle] : table)
        if (processName == QLatin1StringView(name))
            return QString::fromLatin1(bundle);
    return QString();
}

bool Common::getAuthStatus(const QString& bundle) const
{
    log(QStringLiteral("Begin getAuthStatus"));
    log(QStringLiteral("**getAuthStatus- ") + (onMainThread() ? QStringLiteral("YES") : QStringLiteral("NO")),
        LogLevel::Debug, kLoadTag);
    log(QStringLiteral("Invoking AEDeterminePermissionToAutomateTarget"), LogLevel::Debug, kLoadTag);
    const std::int32_t status = permission(bundle, false);
    log(QStringLiteral("AuthStatus is ") + QString::number(status));
    // Just these two statuses count as missing consent. Any other one, an error code included,
    // returns true, and checkAuthforApp then goes on without prompting.
    if (status == AutomationConsent::EventWouldRequireUserConsent || status == AutomationConsent::EventNotPermitted) {
        log(QStringLiteral("AuthStatus -> -1744"));
        return false;
    }
    log(QStringLiteral("AuthStatus is unknown"));
    log(QStringLiteral("End getAuthStatus"));
    return true;
}

bool Common::askForAuthorization(const QString& bundle) const
{
    log(QStringLiteral("Begin askForAuthorization"));
    if (permission(bundle, true) == AutomationConsent::EventNotPermitted) {
        log(QStringLiteral("source app is not authorised to send events to target app -1743 Error returned"),
            LogLevel::Warning);
        return false;
    }
    log(QStringLiteral("End askForAuthorization"));
    return true;
}

bool Common::showAlert(const QString& processName, const QString& actionName) const
{
    // One close-document script serves both callers: with "cancel" it gives up the action.
    const QString script = QStringLiteral(".closedocument.scpt");
    // The script takes its arguments by position, so "cancel" has to stay third.
    const ProcessResult result = ScriptRunner::run(script, {processName, actionName, QStringLiteral("cancel")});
    if (result.succeeded())
        return true;
    log(ScriptRunner::failureDescription(script, result), LogLevel::Error);
    return false;
}
