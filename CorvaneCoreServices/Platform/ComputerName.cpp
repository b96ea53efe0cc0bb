/*
 * Finds a name for this computer: the PRETTY_HOSTNAME value of the given file, or the system's
 * host name when the file can't be opened or yields no text.
 */
#include "Platform/ComputerName.h"

#include <QFile>

#include <climits>
#include <unistd.h>

namespace {

const QByteArray kKey = QByteArrayLiteral("PRETTY_HOSTNAME=");

// A value as the file's shell-like syntax writes it: quoted in '' or "", or
// bare, a backslash keeping the next character as it is (outside '').
QString unquoted(const QByteArray& value)
{
    QByteArray text;
    // The quote character now open, or 0 outside quotes. For "Ann\"s PC" the backslash keeps the
    // inner quote, giving Ann"s PC; a lone backslash at the end stays as text.
    char quote = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quote == '\'' && c != '\'') {
            text += c;
        } else if (c == '\\' && i + 1 < value.size()) {
            text += value[++i];
        } else if ((c == '"' || c == '\'') && (quote == 0 || quote == c)) {
            quote = quote == 0 ? c : 0;
        } else {
            text += c;
        }
    }
    return QString::fromUtf8(text);
}

QString hostName()
{
    // Zeroed and filled to one byte less than its size, so the name ends in a null even when cut.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

}  // namespace

QString ComputerName::prettyHostName(const QByteArray& machineInfoText)
{
    QString found;
    // A later matching line overrides an earlier one, even with an empty value.
    for (const QByteArray& line : machineInfoText.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith(kKey))
            found = unquoted(trimmed.mid(kKey.size()));
    }
    return found.trimmed();
}

QString ComputerName::localizedName(const QString& machineInfo)
{
    QFile file(machineInfo);
    const QString pretty = file.open(QIODevice::ReadOnly) ? prettyHostName(file.readAll()) : QString();
    return pretty.isEmpty() ? hostName() : pretty;
}
