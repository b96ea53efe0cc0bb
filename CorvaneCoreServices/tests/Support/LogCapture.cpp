#include "Support/LogCapture.h"

#include "Foundation/Log.h"
#include "Platform/ProgramIdentity.h"
#include "Session/Global.h"
#include "Support/TestFiles.h"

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
    return readBytes(folder + "/Tester-0.log");
}

int sourceLineOf(const QString& path, const QByteArray& text)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return 0;
    for (int number = 1; !source.atEnd(); ++number) {
        if (source.readLine().contains(text))
            return number;
    }
    return 0;
}

}  // namespace CorvaneTest
