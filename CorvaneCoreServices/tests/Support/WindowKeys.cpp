#include "Support/WindowKeys.h"

#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QStandardPaths>

namespace CorvaneTest {

using namespace std::chrono_literals;

namespace {

QString xdotool()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdotool"));
}

}  // namespace

bool canPressKeys()
{
    return !xdotool().isEmpty() && !qEnvironmentVariableIsEmpty("DISPLAY");
}

QStringList visibleWindows(qint64 pid, const QString& title, qsizetype count, std::chrono::milliseconds deadline)
{
    QStringList found;
    if (!canPressKeys())
        return found;
    waitUntil(
        [&] {
            TestProcess search(xdotool(), {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", title});
            search.waitForExit(10s);
            found = QString::fromUtf8(search.standardOutput()).split('\n', Qt::SkipEmptyParts);
            return found.size() >= count;
        },
        deadline);
    return found;
}

bool pressOn(qint64 pid, const QString& title, const QString& key, qsizetype count, std::chrono::milliseconds deadline)
{
    const QStringList found = visibleWindows(pid, title, count, deadline);
    for (const QString& window : found)
        TestProcess(xdotool(), {"key", "--window", window, key}).waitForExit(10s);
    return found.size() >= count;
}

}  // namespace CorvaneTest
