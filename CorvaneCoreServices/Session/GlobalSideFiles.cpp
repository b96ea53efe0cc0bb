/*
 * Reads and writes the small files and records kept beside the user's documents: JSON metadata,
 * the list of open files, and text files in UTF-8 and UTF-16. Files are written through
 * AtomicFile::write with one common file mode, and an empty error text from it means success. The
 * readers check encoding or JSON form before they hand anything over; on failure they return an
 * empty result or leave the caller's string as it was. Further methods set a file's permissions,
 * tell its dates and build the paths of the profile files.
 */
#include "Session/Global.h"

#include "Foundation/ExtendString.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileTimes.h"
#include "Platform/OwnFiles.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTag = QStringLiteral("CRE:GBL");
const QString kListTag = QStringLiteral("GBL");
const QString kOpenFilesSuite = QStringLiteral("com.corvane.checkoutfiles");

// Whether the value has a JSON form of its own: texts, numbers, Booleans, null,
// and arrays and dictionaries of these. Anything else (a date, data) has none.
bool isJsonValue(const QVariant& value)
{
    // Works down through nested values: a list or map passes only if each value in it passes, so
    // one date deep inside makes the whole false. Empty containers pass. Types not named here,
    // such as float or QVariantHash, are refused even though Qt could convert them.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.begin(), list.end(), isJsonValue);
    }
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.begin(), map.end(), isJsonValue);
    }
    default:
        return false;
    }
}

std::optional<QString> decodeUtf8(const QByteArray& bytes, const QString& filePath, QString& error)
{
    // Stateless makes an incomplete character at the end an error: a file cut off after the byte
    // C3 is refused. Otherwise the decoder would keep that byte for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        error = "The file " + filePath + " is not valid UTF-8 text";
        return std::nullopt;
    }
    return text;
}

std::optional<QString> readUtf8File(const QString& filePath, QString& error)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString() + " (" + filePath + ")";
        return std::nullopt;
    }
    return decodeUtf8(file.readAll(), filePath, error);
}

// The bytes of a regular file of at most `limit` bytes. Opening does not wait
// for a writer, so a FIFO, a device or a socket is refused instead of blocking
// or growing without end.
std::optional<QByteArray> readSmallRegularFile(const QString& filePath, qint64 limit, QString& error)
{
    // Besides not waiting, the open must not make a terminal the process's controlling one
    // (O_NOCTTY), nor pass the descriptor on to programs started meanwhile (O_CLOEXEC).
    const int descriptor = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno)) + " (" + filePath + ")";
        return std::nullopt;
    }
    struct stat status {};
    // The open descriptor is examined, not the path, so what is checked is the very file that is
    // read, even if the path is replaced in between.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        error = "The file " + filePath + " is not a regular file";
        return std::nullopt;
    }
    QFile file;
    // Once this succeeds the QFile owns the descriptor and closes it on every return below. Until
    // then it must be closed by hand, as the two failure branches do.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        error = file.errorString() + " (" + filePath + ")";
        return std::nullopt;
    }
    // The file may grow after fstat: what is read decides.
    const QByteArray bytes = file.read(limit + 1);
    // One byte more than allowed was asked for: with a limit of 1000, getting 1001 bytes proves
    // the file too large, while exactly 1000 is accepted. No more than that is ever held in
    // memory.
    if (bytes.size() > limit) {
        error = QStringLiteral("The file %1 is larger than %2 bytes").arg(filePath).arg(limit);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

void Global::writeMetaData(const QString& filePath, const QVariantMap& fileContentsToWrite)
{
    CORVANE_LOG(QStringLiteral("Begin writeMetaData"), LogLevel::Info, kListTag);
    QString error;
    // Tested beforehand because Qt's conversion does not fail on such a value: it would turn a
    // date into a string without a word, and reading it back would give another type.
    if (!isJsonValue(fileContentsToWrite)) {
        error = QStringLiteral("The dictionary holds a value that has no JSON form");
    } else {
        const QByteArray data = QJsonDocument(QJsonObject::fromVariantMap(fileContentsToWrite)).toJson(QJsonDocument::Compact);
        CORVANE_LOG(QString::number(data.size()) + " bytes", LogLevel::Info, kListTag);
        CORVANE_LOG(QString::fromUtf8(data), LogLevel::Info, kListTag);
        error = AtomicFile::write(filePath, data, OwnFiles::FileMode);
    }
    // Serves both failures, a value without a JSON form and a failed write. In the first case the
    // write is not tried, so an existing file keeps its content. The caller gets no result; the
    // log is the only trace.
    if (!error.isEmpty())
        CORVANE_LOG("An error took place: " + error, LogLevel::Error, kTag);
    CORVANE_LOG(QStringLiteral("End writeMetaData"), LogLevel::Info, kListTag);
}

QVariantMap Global::readMetaData(const QString& filePath)
{
    CORVANE_LOG(QStringLiteral("Begin readMetaData"), LogLevel::Info, kListTag);
    QVariantMap result;
    QString error;
    if (const std::optional<QString> text = readUtf8File(filePath, error)) {
        // Parsed only after the strict UTF-8 check. Text that is broken JSON, or whose top level
        // is an array, gives an empty map without a log line; only an unreadable or wrongly
        // encoded file is logged. Callers see an empty map in each case.
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
        if (document.isObject())
            result = document.object().toVariantMap();
    } else {
        CORVANE_LOG("An error took place: " + error, LogLevel::Error, kTag);
    }
    CORVANE_LOG(QStringLiteral("End readMetaData"), LogLevel::Info, kListTag);
    return result;
}

void Global::appendFileIntoList1(const QString& docID, const QString& fullfilePath, const QString& database,
                                 const QString& author, double fileSize)
{
    // The record is filed under the document's id in a suite of its own, where removeFileFromList1
    // looks for it.
    UserDefaults(kOpenFilesSuite)
        .setValue(docID, QVariantMap{{"filePath", fullfilePath},
                                     {"database", database},
                                     {"author", author},
                                     {"filesize", fileSize}});
}

void Global::removeFileFromList1(const QString& docID)
{
    UserDefaults suite(kOpenFilesSuite);
    // Only a dictionary is removed, the form appendFileIntoList1 stores; a value of another kind
    // under the same key stays.
    if (suite.dictionary(docID))
        suite.removeObject(docID);
}

QString Global::openFilesListPath()
{
    // The one place that names the file, so that saving and retrieving use the same path.
    return getDownloadDirectory() + "/openfiles.json";
}

void Global::saveOpenFilesListToJsonFile(const QStringList& openFilesList)
{
    const QByteArray data = QJsonDocument(QJsonArray::fromStringList(openFilesList)).toJson(QJsonDocument::Compact);
    const QString error = AtomicFile::write(openFilesListPath(), data, OwnFiles::FileMode);
    if (!error.isEmpty())
        CORVANE_LOG(error, LogLevel::Error, kTag);
}

// No value means that the list is unknown: the file is missing, unreadable or not an array of
// texts. A stored "[]" is different and gives an empty list.
std::optional<QStringList> Global::retrieveOpenFilesListFromJsonFile()
{
    QFile file(openFilesListPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& entry : document.array()) {
        // One wrong entry rejects the whole list: ["a", 3] gives no value rather than a shortened
        // list that looks complete.
        if (!entry.isString())
            return std::nullopt;
        list.append(entry.toString());
    }
    return list;
}

void Global::ReadDLKFile(const QString& filePath, QString& fileContents)
{
    QString error;
    std::optional<QString> text;
    // `error` is filled by whichever of the two steps fails, reading or decoding, and is logged
    // once below. The caller's string changes only when both succeed.
    if (const std::optional<QByteArray> bytes = readSmallRegularFile(filePath, MaximumDLKFileSize, error))
        text = decodeUtf8(*bytes, filePath, error);
    if (text) {
        CORVANE_LOG(*text, LogLevel::Debug, kTag);
        fileContents = *text;
    } else {
        CORVANE_LOG("An error took place: " + error, LogLevel::Error, kTag);
    }
}

bool Global::isFileExists(const QString& filePath)
{
    return QFileInfo::exists(filePath);
}

bool Global::isfileReadOnly(const QString& filePath)
{
    // A missing file must be ruled out first, because access fails for it too and would make it
    // look read-only. access asks for the process's real user, so for root a file without write
    // permission usually still counts as writable.
    return isFileExists(filePath) && ::access(QFile::encodeName(filePath).constData(), W_OK) != 0;
}

std::optional<QDateTime> Global::getCreationDate(const QString& filePath)
{
    const std::optional<FileTimes> times = FileTimes::of(filePath);
    return times ? std::optional(times->creation) : std::nullopt;
}

std::optional<QDateTime> Global::getFileModifiedDate(const QString& filePath)
{
    // Every file system keeps a modification time, also one without birth times.
    const QFileInfo info(filePath);
    return info.exists() ? std::optional(info.lastModified()) : std::nullopt;
}

QString Global::getExtension(const QString& filePath)
{
    return ExtendString::fileExtension(filePath);
}

QString Global::ignoreFiles()
{
    return QStringLiteral(".pdf");
}

bool Global::CreateDLKFile(const QString& dlkfileName, const QString& sessionName, const QString& moniker,
                           bool latest)
{
    // For session "S", moniker "M" and `latest` true the file holds the four lines "S", "M",
    // "[Version]" and "Latest=Y", with no line end after the last.
    const QString text = sessionName + '\n' + moniker + QStringLiteral("\n[Version]\nLatest=") +
                         (latest ? QStringLiteral("Y") : QStringLiteral("N"));
    return AtomicFile::write(dlkfileName, text.toUtf8(), OwnFiles::FileMode).isEmpty();
}

namespace {

// Replaces all permission bits with `mode` and does not add to them, so SetFileAsNormal fully
// undoes SetFileAsReadOnly, whatever the bits were in between.
bool setPermissions(const QString& filePath, mode_t mode)
{
    if (::chmod(QFile::encodeName(filePath).constData(), mode) == 0)
        return true;
    CORVANE_LOG("Error: " + QString::fromLocal8Bit(std::strerror(errno)) + " (" + filePath + ")", LogLevel::Error,
                kTag);
    return false;
}

QString sideFileOfBase(const QString& downloadDirectory, const QString& base)
{
    // The directory must end with a slash, as none is added here: "/data/" and "Plan" give
    // "/data/.Plan.prf". The leading dot hides the file from ordinary listings.
    return downloadDirectory + '.' + base + QStringLiteral(".prf");
}

}  // namespace

bool Global::SetFileAsNormal(const QString& filePath)
{
    return setPermissions(filePath, OwnFiles::FileMode);
}

bool Global::SetFileAsReadOnly(const QString& filePath)
{
    return setPermissions(filePath, OwnFiles::ReadOnlyFileMode);
}

bool Global::WritePRF(const QString& filePath, const QString& fileContentsToWrite)
{
    // Writes in the machine's byte order and puts the mark in front, from which ReadPRF learns
    // that order. "A" becomes the four bytes FF FE 41 00 on a little-endian machine.
    QStringEncoder encoder(QStringEncoder::Utf16, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encoder.encode(fileContentsToWrite);
    const QString error = AtomicFile::write(filePath, bytes, OwnFiles::FileMode);
    if (!error.isEmpty())
        CORVANE_LOG("An error took place: " + error, LogLevel::Error, kTag);
    return error.isEmpty();
}

void Global::ReadPRF(const QString& filePath, QString& fileContents)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        CORVANE_LOG("An error took place: " + file.errorString() + " (" + filePath + ")", LogLevel::Error, kTag);
        return;
    }
    const QByteArray bytes = file.readAll();
    // The byte-order mark decides the order; a file without one is read in the machine's.
    QStringDecoder decoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // Three tests, since none covers all the damage: the decoder's own error, an odd byte count
    // such as 5, which cannot be whole 16-bit units, and a surrogate without its partner. In each
    // case the caller's string keeps its old content.
    if (decoder.hasError() || bytes.size() % 2 != 0 || !QStringView(text).isValidUtf16()) {
        CORVANE_LOG("An error took place: the file " + filePath + " is not UTF-16 text", LogLevel::Error, kTag);
        return;
    }
    CORVANE_LOG(text, LogLevel::Debug, kTag);
    fileContents = text;
}

QString Global::profileSideFilePath(const QString& downloadDirectory, const QString& documentPath)
{
    QString base = ExtendString::fileName(documentPath);
    // One final dot is dropped: "Plan." gives ".Plan.prf", and "Plan.." keeps one of its dots. A
    // name that is only "." stays, as the base would be empty otherwise.
    if (base.size() > 1 && base.endsWith('.'))
        base.chop(1);
    return sideFileOfBase(downloadDirectory, base);
}

QString Global::existingProfileSideFilePath(const QString& downloadDirectory, const QString& documentPath)
{
    const QString current = profileSideFilePath(downloadDirectory, documentPath);
    const QString earlier = sideFileOfBase(downloadDirectory, ExtendString::fileName(documentPath));
    // Differs from profileSideFilePath only for names ending in a dot: for "Plan." the earlier
    // form is ".Plan..prf". That one is returned only when it exists and the current form does
    // not. With neither there the current path comes back, so the result need not exist.
    return !isFileExists(current) && isFileExists(earlier) ? earlier : current;
}
