#include "UI/WebEngineEnvironment.h"

#include "Foundation/Enumerations.h"
#include "Session/Global.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFileInfo>
#include <QLoggingCategory>

#include <unistd.h>

namespace {

QByteArrayList chromiumFlags()
{
    return qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
}

void setChromiumFlags(QByteArrayList flags)
{
    flags.removeAll(QByteArray());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(' '));
}

void appendChromiumFlag(const QByteArray& flag)
{
    QByteArrayList flags = chromiumFlags();
    if (!flags.contains(flag))
        flags.append(flag);
    setChromiumFlags(flags);
}

// "--remote-debugging-port=9222", "--remote-debugging-pipe" and the like.
void removeRemoteDebugging()
{
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    QByteArrayList flags = chromiumFlags();
    flags.removeIf([](const QByteArray& flag) { return flag.startsWith("--remote-debugging"); });
    setChromiumFlags(flags);
}

// Read from the configuration itself: the session sets its logging switches
// only once the program runs, after the engine's set-up.
bool debugLinesAsked()
{
    const std::optional<LogLevel> level = fromRawValue<LogLevel>(Global::getLogLevel());
    return Global::getEnableLoggingFlag() && level && rawValue(*level) >= rawValue(LogLevel::Debug);
}

// The engine's start-up report, its own diagnostics and the pages' console
// lines are for whoever debugs the web views, not for the user's terminal or
// the journal. Its notes outside a category ("Sandboxing disabled by user.")
// are Qt's only info lines without one: the suite logs through its own files.
// QT_LOGGING_RULES still overrides these rules.
void quietEngineLogging()
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webengine*=false\njs=false\ndefault.info=false"));
}

}  // namespace

void WebEngineEnvironment::prepare()
{
    if (!debugLinesAsked())
        quietEngineLogging();
    removeRemoteDebugging();
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!QFileInfo::exists(QStringLiteral("/dev/dri")))
        appendChromiumFlag("--disable-gpu");
}
