#include "UI/WebEngineEnvironment.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFileInfo>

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

}  // namespace

void WebEngineEnvironment::prepare()
{
    removeRemoteDebugging();
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!QFileInfo::exists(QStringLiteral("/dev/dri")))
        appendChromiumFlag("--disable-gpu");
}
