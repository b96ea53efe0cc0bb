#include "Session/Global.h"

#include "Foundation/Log.h"

#include <QHash>

namespace {

const QString kMask = QStringLiteral("********");
// Shorter secrets are not searched for: they turn up inside ordinary words,
// where masking them would spoil the line and show where the secret's letters
// stand. The call sites never log a secret; this mask only guards them.
constexpr qsizetype kShortestMaskedSecret = 6;

// The class a source file of a split class belongs to, by file name (see
// cmake/LogUnits.cmake); a file that is not in it logs under its own name.
const QHash<QString, QString>& logUnits()
{
    static const QHash<QString, QString> units{
#include "LogUnits.inc"
    };
    return units;
}

// The last component of the path without its extension: ".../Global.cpp" gives
// "Global", as do the other parts of that class (".../GlobalLogging.cpp").
QString fileBase(const char* file)
{
    const QString path = QString::fromUtf8(file);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (const auto unit = logUnits().constFind(name); unit != logUnits().cend())
        return *unit;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The name a log line shows for `function`: itself when it is a bare name; of a
// full signature such as "Result Scope::name(Type)::<lambda()>", the name of
// the function it belongs to ("name").
QString functionName(const char* function)
{
    QString name = QString::fromUtf8(function);
    name.remove(QStringLiteral("(anonymous namespace)"));
    const qsizetype parameters = name.indexOf(QLatin1Char('('));
    if (parameters < 0)
        return name;
    name.truncate(parameters);
    name = name.mid(name.lastIndexOf(QLatin1Char(' ')) + 1);
    if (const qsizetype scope = name.lastIndexOf(QStringLiteral("::")); scope >= 0)
        name = name.mid(scope + 2);
    if (const qsizetype templateArguments = name.indexOf(QLatin1Char('<')); templateArguments > 0)
        name.truncate(templateArguments);
    return name;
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
        if (secret.size() < kShortestMaskedSecret)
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
        + QStringLiteral("> ") + fileBase(file) + QLatin1Char(' ') + functionName(function)
        + QStringLiteral("()[") + QString::number(line) + QStringLiteral("]: ") + maskSecrets(message);
    // A terminal that started a program sees what went wrong, not the
    // hundreds of lines of each step; the log file keeps them all.
    DebugLog(text, level == LogLevel::Warning || level == LogLevel::Error);
}

QString Global::maskText() { return kMask; }
