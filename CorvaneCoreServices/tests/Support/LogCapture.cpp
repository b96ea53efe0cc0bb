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

int sourceLineOf(const QString& path, const QByteArray& text, const QByteArray& after)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return 0;
    bool belowAnchor = after.isEmpty();
    for (int number = 1; !source.atEnd(); ++number) {
        const QByteArray line = source.readLine();
        if (belowAnchor && line.contains(text))
            return number;
        belowAnchor = belowAnchor || line.contains(after);
    }
    return 0;
}

}  // namespace CorvaneTest
