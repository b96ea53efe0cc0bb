#include "Links/DlkFileText.h"

#include "Foundation/ExtendString.h"

#include <QStringList>

namespace {

void readMoniker(const QString& line, DlkFileText& link)
{
    for (const QString& piece : line.split(u'!')) {
        const QStringList fields = piece.split(u':');
        if (fields.size() < 3)
            continue;
        if (fields[0] == u"database")
            link.library = fields[1];
        else if (fields[0] == u"document")
            link.document = QString(fields[1]).replace(u',', u'.');
    }
}

std::optional<QString> shortcutAddressOf(const QStringList& lines)
{
    if (lines.size() < 4 || !lines[2].contains(QLatin1StringView("[InternetShortcut]")) || lines[3].isEmpty())
        return std::nullopt;
    const QString address = QString(lines[3]).remove(QLatin1StringView("URL="));
    if (address.isEmpty())
        return std::nullopt;
    return ExtendString::trimming(address, u"\r").trimmed();
}

}  // namespace

DlkFileText DlkFileText::read(const QString& text)
{
    DlkFileText link;
    const QStringList lines = text.split(u'\n');
    if (lines.size() >= 2 && !lines[1].isEmpty())
        readMoniker(lines[1], link);
    if (link.document.isEmpty())
        link.shortcutAddress = shortcutAddressOf(lines);
    return link;
}
