/*
 * Works out a file's MIME type, the document type and class that follow from it, and names and
 * sizes fit for use or display. mimeTypeForPath asks the extension list, then the system's
 * database, then the content, and getDocumentClassType runs its answer through ordered tables
 * before falling back to the extension. File names taken from header parts or stripped of special
 * characters both end in SafeFileName::of. The two size queries share one lstat helper and differ
 * in how they report a failure.
 */
#include "Session/Global.h"

#include "Foundation/ExtendString.h"
#include "Foundation/StandardOutput.h"
#include "Platform/FileMagic.h"
#include "Platform/SafeFileName.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include <sys/stat.h>

namespace {

const QString kTag = QStringLiteral("CRE:GBL");
const QString kOctetStream = QStringLiteral("application/octet-stream");

struct ExtensionType {
    const char* extension;
    const char* mimeType;
};

// The types that the document-type rows below expect for the extensions they
// stand for. The system's MIME database names several of them otherwise
// (application/rtf, application/vnd.apple.keynote, application/xml, nothing for
// .msg), so these are answered from here and never from the database.
constexpr std::array kKnownExtensions{
    ExtensionType{"key", "application/x-iwork-keynote-sffkey"},
    ExtensionType{"numbers", "application/x-iwork-numbers-sffnumbers"},
    ExtensionType{"pages", "application/x-iwork-pages-sffpages"},
    ExtensionType{"rtf", "text/rtf"},
    ExtensionType{"pdf", "application/pdf"},
    ExtensionType{"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    ExtensionType{"doc", "application/msword"},
    ExtensionType{"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    ExtensionType{"ppt", "application/vnd.ms-powerpoint"},
    ExtensionType{"msg", "application/vnd.ms-outlook"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"jpg", "image/jpeg"},
    ExtensionType{"jpeg", "image/jpeg"},
    ExtensionType{"gif", "image/gif"},
    ExtensionType{"bmp", "image/bmp"},
    ExtensionType{"tif", "image/tiff"},
    ExtensionType{"tiff", "image/tiff"},
    ExtensionType{"png", "image/png"},
    ExtensionType{"odt", "application/vnd.oasis.opendocument.text"},
    ExtensionType{"xls", "application/vnd.ms-excel"},
    ExtensionType{"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    ExtensionType{"eml", "message/rfc822"},
    ExtensionType{"txt", "text/plain"},
    ExtensionType{"xml", "text/xml"},
    ExtensionType{"htm", "text/html"},
    ExtensionType{"html", "text/html"},
};

// The tables are compile-time constants while the class names are fetched at run time, so a row
// stores only which of the two to ask for.
enum class ClassChoice { Document, Email };

struct TypeRow {
    const char* mimeType;
    const char* documentType;
    ClassChoice documentClass = ClassChoice::Document;
};

// The rows that a MIME type alone decides, in the order they are tried.
constexpr std::array kRowsBeforeMsg{
    TypeRow{"application/x-iwork-keynote-sffkey", "KEY"},
    TypeRow{"application/x-iwork-keynote-sffnumbers", "NUMBERS"},
    TypeRow{"application/x-iwork-numbers-sffnumbers", "NUMBERS"},
    TypeRow{"application/x-iwork-pages-sffpages", "PAGES"},
    TypeRow{"text/rtf", "RTF"},
    TypeRow{"application/pdf", "ACROBAT"},
    TypeRow{"application/x-pdf", "ACROBAT"},
    TypeRow{"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "WORDX"},
    TypeRow{"application/msword", "WORD"},
    TypeRow{"application/vnd.openxmlformats-officedocument.presentationml.presentation", "PPTX"},
    TypeRow{"application/vnd.ms-powerpoint", "PPT"},
};

constexpr std::array kRowsAfterMsg{
    TypeRow{"image/vnd.microsoft.icon", "ICO"},
    TypeRow{"image/jpeg", "JPEG"},
    TypeRow{"image/jpg", "JPEG"},
    TypeRow{"image/gif", "GIF"},
    TypeRow{"image/bmp", "BMP"},
    TypeRow{"image/tiff", "TIFF"},
    TypeRow{"image/png", "PNG"},
    TypeRow{"application/vnd.oasis.opendocument.text", "ANSI"},
    TypeRow{"application/vnd.ms-excel", "EXCEL"},
    TypeRow{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "EXCELX"},
    TypeRow{"message/rfc822", "EML", ClassChoice::Email},
    TypeRow{"application/octet-stream", "EML"},
};

// Gives the first matching row, or null when there is none. The pointer stays valid after the call
// because the tables passed in live as long as the program. N is deduced, so tables of different
// lengths share this code.
template <std::size_t N>
const TypeRow* matchingRow(const std::array<TypeRow, N>& rows, const QString& mimeType)
{
    for (const TypeRow& row : rows) {
        if (mimeType == QLatin1String(row.mimeType))
            return &row;
    }
    return nullptr;
}

std::optional<QString> knownExtensionType(const QString& extension)
{
    // Only the argument is lowered, so the entries of the table must be written in lower case:
    // "PDF" finds "pdf".
    const QString lower = extension.toLower();
    for (const ExtensionType& entry : kKnownExtensions) {
        if (lower == QLatin1String(entry.extension))
            return QString::fromLatin1(entry.mimeType);
    }
    return std::nullopt;
}

// What the system's MIME database makes of the name alone; none for a name it does not know.
std::optional<QString> databaseTypeForName(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // Qt answers application/octet-stream, its default type, for a name it cannot place. Turning
    // that into no value lets mimeTypeForPath go on to the content.
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type.name();
}

QString contentType(const QString& path)
{
    return FileMagic::mimeType(path).value_or(kOctetStream);
}

// The extended form names its charset first, then an optional language between
// apostrophes: utf-8'en'name. Only that prefix goes, so a name that holds
// "utf-8" itself is kept whole.
std::optional<QString> extendedValue(const QString& afterKey)
{
    static const QString charset = QStringLiteral("utf-8");
    const qsizetype at = afterKey.indexOf(charset);
    if (at < 0)
        return std::nullopt;
    QString value = afterKey.mid(at + charset.size());
    if (value.startsWith('\'')) {
        // The search starts at 1 to skip the opening apostrophe. For "'en'a.txt" it finds 3 and
        // leaves "a.txt"; for an empty language, "''a.txt", it finds 1 and also leaves "a.txt".
        const qsizetype languageEnd = value.indexOf('\'', 1);
        if (languageEnd > 0)
            value = value.mid(languageEnd + 1);
    }
    return value;
}

std::optional<QString> announcedValue(const QString& part)
{
    static const QString extendedKey = QStringLiteral("filename*=");
    static const QString plainKey = QStringLiteral("filename=");
    if (part.contains(extendedKey)) {
        const QStringList pieces = part.split(extendedKey);
        // value(1) gives an empty string when nothing follows the split, where indexing would go
        // out of range. If the key occurs twice, only the text between the two is taken.
        const std::optional<QString> value = extendedValue(pieces.value(1));
        if (!value)
            printLine(QStringLiteral("filename* exists"));
        // No value here makes the caller move on to the next part; the plain key of this same part
        // is not tried.
        return value;
    }
    if (part.contains(plainKey))
        return part.split(plainKey).value(1);
    return std::nullopt;
}

bool isAsciiLetterOrDigit(QChar c)
{
    // Only ASCII counts, so hasSpecialCharacters reports accented letters, spaces and the dot
    // before an extension as special.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool mayNotStandInFileName(char32_t c)
{
    static const QString reserved = QStringLiteral(":\\/*?<>|\"'");
    // The range check has to come first: the cast keeps only the low 16 bits, so 0x1003A would
    // turn into 0x3A, a colon, and be refused by mistake.
    if (c < 0x10000 && reserved.contains(QChar(char16_t(c))))
        return true;
    // U+2028 and U+2029 have separator categories of their own, which the switch below lets
    // through, so newlines need this separate test.
    if (isNewline(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_NotAssigned:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

std::optional<struct stat> attributes(const QString& path, QString& error)
{
    struct stat status {};
    // lstat does not follow a symbolic link: for a link, the size reported is that of the link
    // itself, and a link whose target is gone still succeeds. The error text is set only on
    // failure and must be taken before another call changes errno.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    return status;
}

}  // namespace

QString Global::mimeTypeForPath(const QString& path)
{
    // An empty result means that the path does not exist; an existing file gets at least
    // application/octet-stream from contentType.
    if (!QFileInfo::exists(path))
        return {};
    const QString extension = ExtendString::fileExtension(path);
    if (extension.isEmpty())
        return contentType(path);
    if (const std::optional<QString> known = knownExtensionType(extension))
        return *known;
    if (const std::optional<QString> named = databaseTypeForName(path))
        return *named;
    return contentType(path);
}

Global::DocumentClassType Global::getDocumentClassType(const QString& filePath)
{
    const QString documentClass = getDefaultDocumentClass();
    const QString extension = ExtendString::fileExtension(filePath);
    const QString mimeType = mimeTypeForPath(filePath).trimmed();
    CORVANE_LOG("**Get document type: " + extension + " " + mimeType, LogLevel::Debug, kTag);

    // The tables are tried in order and the first match returns, so a row here wins over the .MSG
    // name test and over the later table.
    if (const TypeRow* row = matchingRow(kRowsBeforeMsg, mimeType))
        return {documentClass, QString::fromLatin1(row->documentType)};
    if (filePath.endsWith(QLatin1String(".MSG")))
        return {QStringLiteral("E-MAIL"), QStringLiteral("MIME")};
    if (const TypeRow* row = matchingRow(kRowsAfterMsg, mimeType)) {
        const QString rowClass = row->documentClass == ClassChoice::Email ? getDefaultEmailClass() : documentClass;
        return {rowClass, QString::fromLatin1(row->documentType)};
    }
    // Plain text is ANSI only with the extension "txt"; under another extension, that extension
    // becomes the document type.
    if (mimeType == QLatin1String("text/plain"))
        return {documentClass, extension == QLatin1String("txt") ? QStringLiteral("ANSI") : extension};
    if (mimeType == QLatin1String("text/xml"))
        return {documentClass, QStringLiteral("XML")};
    if (mimeType == QLatin1String("text/html"))
        return {documentClass, QStringLiteral("HTML")};
    // A path that does not exist has an empty MIME type, matches no row and is normally typed by
    // its extension here.
    return {documentClass, extension};
}

Global::FileNameAndExtension Global::getFileNameAndFileExtension(const QStringList& items)
{
    // Walks from the last part to the first, so with "filename=a.txt" followed by
    // "filename*=utf-8''b.txt" the name is b.txt. Parts that announce no name are skipped, and if
    // none does, both fields stay empty.
    for (auto part = items.crbegin(); part != items.crend(); ++part) {
        const std::optional<QString> value = announcedValue(part->trimmed());
        if (!value)
            continue;
        // Text that cannot be decoded is used as it came. Decoding must precede SafeFileName::of,
        // since "%2F" becomes a slash only here.
        const QString decoded = ExtendString::removingPercentEncoding(*value).value_or(*value);
        const QString fileName = SafeFileName::of(ExtendString::trimming(decoded.trimmed(), u"\"' "));
        return {fileName, ExtendString::fileExtension(fileName)};
    }
    return {};
}

bool Global::hasSpecialCharacters(const QString& originalFilename)
{
    return std::any_of(originalFilename.begin(), originalFilename.end(),
                       [](QChar c) { return !isAsciiLetterOrDigit(c); });
}

// Puts one underscore in place of each character that may not stand in a file name, so "a:b?.txt"
// becomes "a_b_.txt". It walks UTF-16 units but judges whole code points, so that a character made
// of a surrogate pair is kept or replaced as one.
QString Global::stripSpecialCharacters(const QString& originalFilename)
{
    QString result;
    result.reserve(originalFilename.size());
    for (qsizetype i = 0; i < originalFilename.size(); ++i) {
        const QChar unit = originalFilename[i];
        const bool pair = unit.isHighSurrogate() && i + 1 < originalFilename.size() &&
                          originalFilename[i + 1].isLowSurrogate();
        // A surrogate without its partner is no character at all.
        const char32_t c = pair ? QChar::surrogateToUcs4(unit, originalFilename[i + 1])
                                : (unit.isSurrogate() ? char32_t(0xFFFF) : char32_t(unit.unicode()));
        // The 0xFFFF given to a lone surrogate is a code point that Unicode never assigns, so it
        // is replaced through the Other_NotAssigned case.
        if (mayNotStandInFileName(c))
            result.append('_');
        else
            result.append(originalFilename.mid(i, pair ? 2 : 1));
        // Steps over the second half of the pair, which would otherwise be read as a lone
        // surrogate and add a stray underscore.
        if (pair)
            ++i;
    }
    return SafeFileName::of(result);
}

quint64 Global::getFileSize(const QString& filePath)
{
    QString error;
    const std::optional<struct stat> status = attributes(filePath, error);
    if (!status) {
        CORVANE_LOG("Error: " + error, LogLevel::Error, kTag);
        // Zero stands for a failure as well as for an empty file; only the log tells them apart.
        return 0;
    }
    const quint64 size = quint64(status->st_size);
    CORVANE_LOG(filePath + " - " + QString::number(size), LogLevel::Debug, kTag);
    return size;
}

double Global::sizeForLocalFilePath(const QString& filePath)
{
    QString error;
    const std::optional<struct stat> status = attributes(filePath, error);
    if (!status) {
        printLine("Failed to get file attributes for local path: " + filePath + " with error: " + error);
        return 0;
    }
    return double(status->st_size);
}

// Divides by 1024 until the value is at most 1024, so 1536 gives " 1.5 KB", padded to four places,
// while exactly 1024 stays "1024.0 bytes".
QString Global::covertToFileString(double size)
{
    static constexpr std::array kUnits{"bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    double value = size;
    std::size_t unit = 0;
    // Infinity divided stays infinite, and NaN compares false anyway.
    while (std::isfinite(value) && value > 1024) {
        value /= 1024;
        ++unit;
    }
    // Past the last unit there is no name to index, so the original size is shown in bytes.
    if (unit >= kUnits.size()) {
        unit = 0;
        value = size;
    }
    return QString::asprintf("%4.1f %s", value, kUnits[unit]);
}
