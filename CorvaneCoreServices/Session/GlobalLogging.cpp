#include "Session/Global.h"

#include "Foundation/Log.h"
#include "Foundation/StandardOutput.h"

namespace {

const QString kMask = QStringLiteral("********");

// The last component of the path without its extension: ".../Global.cpp" gives "Global".
QString fileBase(const char* file)
{
    const QString path = QString::fromUtf8(file);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

}  // namespace

bool Global::passesFilter(LogLevel level, bool stressTestLogs)
{
    return LoggingEnabled() && (!stressTestLogs || StressTestLogsEnabled()) && rawValue(logLevel()) >= rawValue(level);
}

QString Global::maskSecrets(QString text)
{
    // A secret may reach the text as it is or escaped in a quoted message.
    for (const QString& secret : {Password(), SAMLToken(), RefreshToken()}) {
        if (secret.isEmpty())
            continue;
        text.replace(secret, kMask);
        text.replace(escapedText(secret), kMask);
    }
    return text;
}

void Global::writeLogText(LogLevel level, QAnyStringView tag, const char* file, const char* function,
                          std::int64_t line, const QString& message)
{
    const QString text = QLatin1Char('<') + description(level) + QStringLiteral("> <") + tag.toString()
        + QStringLiteral("> ") + fileBase(file) + QLatin1Char(' ') + QString::fromUtf8(function)
        + QStringLiteral("()[") + QString::number(line) + QStringLiteral("]: ") + message;
    DebugLog(maskSecrets(text));
}

void Global::writeDump(const std::optional<QString>& label, const QString& dump)
{
    if (label)
        writeToStandardOutput(maskSecrets(*label) + QLatin1Char('\n'));
    writeToStandardOutput(maskSecrets(dump));
}

QString Global::maskText() { return kMask; }
