#include "Support/LogCapture.h"

#include "Foundation/Log.h"
#include "Platform/ProgramIdentity.h"
#include "Session/Global.h"
#include "Support/TestFiles.h"

#include <QFile>
#include <QRegularExpression>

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

QList<LoggedPosition> positionsIn(const QByteArray& logged)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\[[^\]]*\]: <\w+> <[^>]*> (\S+) (\S+)\(\)\[(\d+)\]: (.*)$)"));
    QList<LoggedPosition> positions;
    for (const QString& raw : QString::fromUtf8(logged).split('\n')) {
        if (const QRegularExpressionMatch match = form.match(raw); match.hasMatch())
            positions.append({match.captured(1), match.captured(2), match.captured(3).toInt(), match.captured(4)});
    }
    return positions;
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
