#include "Support/LogCapture.h"

#include "Foundation/Log.h"
#include "Platform/ProgramIdentity.h"
#include "Session/Global.h"

#include <QFile>

namespace CorvaneTest {

void logEverythingTo(const QString& folder)
{
    ProgramIdentity::set(QString(), QStringLiteral("Tester"), QString());
    Log::logger().setDirectory(folder);
    Log::logger().setPrintToConsole(false);
    Global::setLoggingEnabled(true);
    Global::setLogLevel(LogLevel::Error);
}

QByteArray loggedContent(const QString& folder)
{
    QFile file(folder + "/Tester-0.log");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace CorvaneTest
