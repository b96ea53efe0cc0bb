#include "Support/LogCapture.h"

#include "Foundation/Log.h"
#include "Platform/ProgramIdentity.h"
#include "Session/Global.h"
#include "Support/TestFiles.h"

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
    return readBytes(folder + "/Tester-0.log");
}

}  // namespace CorvaneTest
