/*
 * Defines the texts, the cache folder and the file-type filters that Constants declares. Localised
 * texts are kept from their first read, while the server error is put together at each read from
 * the installed SessionStateSource. The cache folder and the filter dictionary can change while
 * the program runs, so each sits behind its own mutex. One table yields both the dictionary
 * entries and the joined default text, so its row order fixes the built-in indexes.
 */
#include "Foundation/Constants.h"

#include "Foundation/Localization.h"
#include "Foundation/SessionStateSource.h"

#include <array>
#include <mutex>
#include <optional>

// The static sits inside each generated function, so reading one text translates only that one,
// and the returned reference stays valid until the process shuts down.
#define CORVANE_DEFINE_LOCALIZED(name, english) \
    const QString& Constants::name() \
    { \
        static const QString value = localized(english); \
        return value; \
    }
CORVANE_LOCALIZED_TEXTS(CORVANE_DEFINE_LOCALIZED)
#undef CORVANE_DEFINE_LOCALIZED

QString Constants::ServerConnectionError()
{
    // Translated once, composed at every read, so a changed server is named.
    static const QString format
        = localized("Cannot connect to '%1' server. Please check your server configuration and try again.");
    // Without a source the quotes enclose nothing: "Cannot connect to '' server."
    const auto source = SessionStateSource::installed();
    return format.arg(source ? source->serverURL() : QString());
}

namespace {

// The optional tells a folder not yet taken from one that was taken as an empty string.
struct TakenCachePath {
    std::mutex mutex;
    std::optional<QString> path;
};

TakenCachePath& takenCachePath()
{
    static TakenCachePath taken;
    return taken;
}

}  // namespace

QString Constants::cacheFilePath()
{
    TakenCachePath& taken = takenCachePath();
    // The lock is held across cacheDirectory(), so a source must not call cacheFilePath() from
    // there: std::mutex is not recursive.
    const std::lock_guard lock(taken.mutex);
    if (!taken.path) {
        const auto source = SessionStateSource::installed();
        // Nothing is stored on this path, so a read that comes too early does not fix an empty
        // folder for later ones.
        if (!source)
            return QString();
        taken.path = source->cacheDirectory();
    }
    return *taken.path;
}

void Constants::forgetCacheFilePath()
{
    TakenCachePath& taken = takenCachePath();
    const std::lock_guard lock(taken.mutex);
    taken.path.reset();
}

const QStringList& Constants::supportedOfficeTypes()
{
    // These have no leading dot, unlike the keys of the filter dictionary: "docx" here, ".docx"
    // there.
    static const QStringList types{"docx", "docm", "doc", "xlsm", "xlsx", "pptx", "pptm"};
    return types;
}

namespace {

// The extension keeps its dot because it serves both as the dictionary key and, after a "*", as
// the file pattern.
struct FileTypeFilter {
    const char* extension;
    const char* label;
    const char* type;
};

// In the order of the filter indexes, which start at 1.
constexpr auto fileTypeFilters = std::to_array<FileTypeFilter>({
    {".docx", "Word Documents", "WORDX"},
    {".docm", "Word Macro-Enabled Documents", "DOCM"},
    {".xml", "XML Files", "XML"},
    {".doc", "Word 97-2003 Documents", "WORD"},
    {".dotx", "Word Templates", "DOTX"},
    {".dotm", "Word Macro-Enabled Templates", "DOTM"},
    {".dot", "Word 97-2003 Templates", "DOT"},
    {".rtf", "Rich Text Format", "RTF"},
    {".txt", "Text Files", "ANSI"},
    {".odt", "OpenDocument Text", "ODT"},
    {".pdf", "PDF Files", "ACROBAT"},
    {".xlsx", "Excel Workbook", "Excel Workbook"},
    {".xls", "Excel 97-2004 Workbook", "Excel 97-2004 Workbook"},
    {".xltx", "Excel Template", "Excel Template"},
    {".xlt", "Excel 97-2004 Template", "Excel 97-2004 Template"},
    {".xlsm", "Excel Macro-Enabled Workbook", "XLSM"},
    {".pptx", "Powerpoint Presentation", "Powerpoint Presentation"},
    {".ppt", "Powerpoint 97-2003 Presentation", "Powerpoint 97-2003 Presentation"},
    {".potx", "Powerpoint Template", "Powerpoint Template"},
    {".pot", "Powerpoint 97-2003 Template", "Powerpoint 97-2003 Template"},
    {".pptm", "Powerpoint Macro-Enabled Presentation", "PPTM"},
    {".key", "Keynote", "Keynote"},
    {".numbers", "Numbers", "Numbers"},
    {".pages", "Pages", "Pages"},
    {".jpg", "JPEGJFIF Compliant", "JPEG"},
    {".jpeg", "JPEG", "JPEG"},
    {".gif", "Compuserve Graphics Interchange", "GIF"},
    {".bmp", "Windows Bitmap", "BMP"},
    {".png", "Portable Network Graphics", "PNG"},
    {".ico", "Icon Files", "ICO"},
    {".tif", "Tagged Image File Format", "TIF"},
    {".eml", "Email Message", "EML"},
    {".msg", "Outlook Item File Format", "MSG"},
    {".xlsb", "Excel Binary Workbook", "XLSB"},
});

const QString defaultFilterKey = QStringLiteral("Default");

// "<label>(*<extension>)@<index>|<type>"
QString filterEntry(std::size_t position)
{
    // Position 10 is the eleventh row and gives "PDF Files(*.pdf)@11|ACROBAT". The first arg()
    // fills %1 and %2 together and the later ones take %3 and %4 in turn, so the calls must stay
    // in this order.
    const FileTypeFilter& filter = fileTypeFilters[position];
    return QStringLiteral("%1(*%2)@%3|%4")
        .arg(QString::fromLatin1(filter.label), QString::fromLatin1(filter.extension))
        .arg(position + 1)
        .arg(QString::fromLatin1(filter.type));
}

// Every entry, joined by "$".
const QString& defaultFilterText()
{
    static const QString text = [] {
        QStringList entries;
        for (std::size_t i = 0; i < fileTypeFilters.size(); ++i)
            entries.append(filterEntry(i));
        return entries.join(QLatin1Char('$'));
    }();
    return text;
}

struct FilterDictionary {
    std::mutex mutex;
    QHash<QString, Constants::Extentions> entries;
};

FilterDictionary& filterDictionary()
{
    static FilterDictionary dictionary;
    return dictionary;
}

// Hands back a copy, because a reference into the hash could dangle once the lock is released and
// another thread changes the entries.
std::optional<Constants::Extentions> lookUpFilter(const QString& key)
{
    FilterDictionary& dictionary = filterDictionary();
    const std::lock_guard lock(dictionary.mutex);
    const auto found = dictionary.entries.constFind(key);
    if (found == dictionary.entries.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace

QHash<QString, Constants::Extentions> Constants::ExtentionsDictionary()
{
    FilterDictionary& dictionary = filterDictionary();
    const std::lock_guard lock(dictionary.mutex);
    return dictionary.entries;
}

void Constants::setExtentionsDictionary(const QHash<QString, Extentions>& entries)
{
    FilterDictionary& dictionary = filterDictionary();
    const std::lock_guard lock(dictionary.mutex);
    dictionary.entries = entries;
}

void Constants::CreateDefaultFilterTypeAndIndexDictionary()
{
    FilterDictionary& dictionary = filterDictionary();
    const std::lock_guard lock(dictionary.mutex);
    // insert() replaces the value of a key already present, so a second call restores the built-in
    // entries and leaves other keys alone. ".docx" gets index 1 and ".xlsb", the last row, 34.
    dictionary.entries.insert(defaultFilterKey, {defaultFilterKey, defaultFilterText(), 0});
    for (std::size_t i = 0; i < fileTypeFilters.size(); ++i) {
        const QString extension = QString::fromLatin1(fileTypeFilters[i].extension);
        dictionary.entries.insert(extension, {extension, filterEntry(i), int(i + 1)});
    }
}

// Tries the extension, then the "Default" entry, which setExtentionsDictionary() may have changed,
// then the built-in text. Keys must match exactly: ".PDF" does not find ".pdf".
QString Constants::getDefaultTypeFiltersFromConstants(const QString& fileExtension)
{
    if (const auto entry = lookUpFilter(fileExtension))
        return entry->filterType;
    // Also before the dictionary is built, an unknown type gets every filter.
    if (const auto fallback = lookUpFilter(defaultFilterKey))
        return fallback->filterType;
    return defaultFilterText();
}

int Constants::getdefaultFilterIndexFromConstants(const QString& fileExtension)
{
    // Before the dictionary is filled even ".pdf" gives 0; with the built-in entries it gives 11.
    const auto entry = lookUpFilter(fileExtension);
    return entry ? entry->index : 0;
}
