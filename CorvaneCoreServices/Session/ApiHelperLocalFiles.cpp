/*
 * Makes backups of documents in the download folder and finds and removes the owner and lock files
 * that office programs leave beside them. A backup copies the document first and then its profile
 * side file, starting with the same time stamp and attempt number so that the two can be matched.
 * For cleanup, deleteOwnerFile works out two possible companion paths from the document's path and
 * hands each to removeIfStale, which goes by modification dates alone. Failures are logged and
 * come back to the caller as false or as an empty optional.
 */
#include "Session/ApiHelper.h"

#include "Foundation/ExtendString.h"
#include "Platform/AtomicFile.h"
#include "Platform/OwnFiles.h"
#include "Platform/Trash.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kOwnerTag = QStringLiteral("APIHELPER");
const QString kNameTag = QStringLiteral("UAW");
const QString kOwnerPrefix = QStringLiteral("~$");
// Enough for every backup a person could take within one second.
constexpr int kMaximumBackupAttempts = 1000;

// The first attempt adds nothing, so a lone backup keeps a plain name; attempt 2 adds " (2)",
// attempt 3 adds " (3)".
QString attemptSuffix(int attempt)
{
    return attempt == 1 ? QString() : QStringLiteral(" (%1)").arg(attempt);
}

// The location is a default argument because that is evaluated at the call, so the log names the
// line that failed and not this helper.
void logFailure(const QString& error, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt("Error: " + error, LogLevel::Error, QString(), where);
}

// Copies `source`, with its permission bits, to the first free name that `targetFor` gives, from `firstAttempt`
// on; the attempt used, or none after a failure (logged).
template <typename TargetFor>
std::optional<int> copyToFreeName(const QString& source, int firstAttempt, TargetFor targetFor)
{
    // Only a name that is already taken leads to another round; a real failure ends the search at
    // once, since another name would not cure it. Starting at 3, the loop tries 3 to 1002.
    for (int attempt = firstAttempt; attempt < firstAttempt + kMaximumBackupAttempts; ++attempt) {
        const AtomicFile::CopyResult copy = AtomicFile::copyWithoutReplacing(source, targetFor(attempt));
        if (copy.outcome == AtomicFile::CopyOutcome::Copied)
            return attempt;
        if (copy.outcome == AtomicFile::CopyOutcome::Failed) {
            logFailure(copy.error);
            return std::nullopt;
        }
    }
    logFailure("no free backup name for " + source);
    return std::nullopt;
}

// Whether the document is locked against writing. Root may write whatever the
// mode says, so the owner's write bit counts as well as access().
bool isLockedAgainstWriting(const QString& filePath)
{
    // A file that cannot be examined counts as not locked, so the caller leaves its mode alone.
    struct stat status {};
    const QByteArray path = QFile::encodeName(filePath);
    if (::stat(path.constData(), &status) != 0)
        return false;
    // Mode 0444 counts as locked even for root, whom access() would let through. Mode 0644 on
    // another user's file has the owner's bit set, but access() refuses, so it is locked too.
    return (status.st_mode & S_IWUSR) == 0 || ::access(path.constData(), W_OK) != 0;
}

// The name without its first two user-perceived characters.
QString withoutFirstTwoCharacters(const QString& name)
{
    // Works on graphemes, so a letter with a combining accent, or a surrogate pair, is never cut
    // in half. "Report" becomes "port"; a name of one or two characters becomes empty.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype position = 0;
    for (int i = 0; i < 2 && position >= 0 && position < name.size(); ++i)
        position = graphemes.toNextBoundary();
    return position < 0 ? QString() : name.mid(position);
}

QString dateText(const std::optional<QDateTime>& date)
{
    return date ? date->toString(Qt::ISODateWithMs) : QStringLiteral("nil");
}

// Removes an owner or lock file that is older than its document; whether it went.
bool removeIfStale(const QString& documentPath, const QString& ownerPath)
{
    // For a type without an owner file getTemporaryFile returns the document's own path; this
    // comparison keeps the document itself from being removed.
    if (ownerPath == documentPath || !QFileInfo::exists(ownerPath))
        return false;
    const std::optional<QDateTime> document = Global::getFileModifiedDate(documentPath);
    const std::optional<QDateTime> owner = Global::getFileModifiedDate(ownerPath);
    // Without both dates nothing can be proved stale, so the file stays.
    if (!document || !owner)
        return false;
    // Strictly newer: with the document saved at 10:05, an owner file from 10:00 is stale, while
    // one from 10:05 or 10:06 may belong to an open session and is kept.
    const bool stale = *document > *owner;
    CORVANE_LOG("$$$$ " + dateText(document) + " -- " + dateText(owner) + " -- " +
                    (stale ? QStringLiteral("true") : QStringLiteral("false")),
                LogLevel::Debug, kOwnerTag);
    if (!stale)
        return false;
    const bool permanently = Global::PermanentlyDelete();
    if (permanently)
        CORVANE_LOG("remove file - " + ownerPath, LogLevel::Info, kOwnerTag);
    else
        CORVANE_LOG("move to trash - " + QUrl::fromLocalFile(ownerPath).toString(QUrl::FullyEncoded), LogLevel::Info,
                    kOwnerTag);
    const QString error = Trash::remove(ownerPath, permanently);
    if (!error.isEmpty())
        CORVANE_LOG("Failed to delete : " + error, LogLevel::Error, kOwnerTag);
    return error.isEmpty();
}

}  // namespace

bool ApiHelper::isFileExists(const QString& filePath) const
{
    return Global::isFileExists(filePath);
}

// True only when everything there was to copy has been copied; a missing document gives false,
// which is why backupBeforeOverwrite checks for it first.
bool ApiHelper::takeBackupCopy(const QString& filePath) const
{
    if (!isFileExists(filePath))
        return false;
    const QString name = ExtendString::fileName(filePath);
    const QString extension = ExtendString::fileExtension(filePath);
    const QString backupFolder = DOWNLOAD_PATH + Global::BackupFolderName;
    // A configured download directory need not have its backup folder yet.
    if (!OwnFiles::makeFolder(backupFolder)) {
        logFailure("cannot create the backup folder " + backupFolder);
        return false;
    }
    // One time stamp for both copies, so a document and its side file stay a pair.
    const QString stamp = name + QStringLiteral("_backup - ") + currentTime();
    // With the name "Plan" and the extension "docx" the first attempt gives "Plan_backup -
    // <time>.docx", the second "Plan_backup - <time> (2).docx".
    const std::optional<int> documentAttempt = copyToFreeName(filePath, 1, [&](int attempt) {
        return backupFolder + '/' + stamp + attemptSuffix(attempt) + '.' + extension;
    });
    if (!documentAttempt)
        return false;
    // Comes after the copy, because the copy takes over the permission bits as they stand at that
    // moment.
    if (isLockedAgainstWriting(filePath))
        Global::SetFileAsNormal(filePath);

    const QString sideFile = Global::existingProfileSideFilePath(DOWNLOAD_PATH, filePath);
    // Not every document has a side file; without one the backup is already complete.
    if (!QFileInfo(sideFile).isFile())
        return true;
    // The search starts at the document's attempt: if that one became " (2)", the side file tries
    // " (2)" first, even when the plain name is free. A failure here returns false, though the
    // document's copy stays in the backup folder.
    return copyToFreeName(sideFile, *documentAttempt, [&](int attempt) {
               return backupFolder + "/." + stamp + attemptSuffix(attempt) + QStringLiteral(".prf");
           }).has_value();
}

// A missing file has nothing to lose and counts as success, so false means that an existing file
// has no complete backup and should not be overwritten.
bool ApiHelper::backupBeforeOverwrite(const QString& filePath) const
{
    return !isFileExists(filePath) || takeBackupCopy(filePath);
}

// "Report.docx" gives "~$port.docx" and "Sheet.xlsx" gives "~$Sheet.xlsx", both in the document's
// folder. Any other extension returns the path unchanged, which callers must take as "no owner
// file".
QString ApiHelper::getTemporaryFile(const QString& filePath) const
{
    const QString name = ExtendString::fileName(filePath);
    const QString extension = ExtendString::fileExtension(filePath).trimmed();
    const QString folder = QFileInfo(filePath).path();
    QString result = filePath;
    const auto isOneOf = [&](std::initializer_list<const char*> extensions, Qt::CaseSensitivity sensitivity) {
        return std::any_of(extensions.begin(), extensions.end(), [&](const char* candidate) {
            return extension.compare(QLatin1String(candidate), sensitivity) == 0;
        });
    };
    // Case counts here and for the spreadsheets, but not for presentations: "A.PPTX" gets an owner
    // name, "A.DOCX" comes back unchanged.
    if (isOneOf({"docx", "doc", "docm"}, Qt::CaseSensitive)) {
        result = folder + '/' + kOwnerPrefix + withoutFirstTwoCharacters(name) + '.' + extension;
        CORVANE_LOG("Temporary file path - " + result, LogLevel::Info, kNameTag);
    } else if (isOneOf({"xlsx", "xlsm"}, Qt::CaseSensitive) || isOneOf({"pptx", "pptm"}, Qt::CaseInsensitive)) {
        // A name that already starts with the prefix is not given a second one, so the path of an
        // owner file maps to itself.
        const QString prefix = name.startsWith(kOwnerPrefix) ? QString() : kOwnerPrefix;
        result = folder + '/' + prefix + name + '.' + extension;
        CORVANE_LOG("Temporary file path - " + result, LogLevel::Info, kNameTag);
    }
    CORVANE_LOG("###Get Temporaryfile Name  - " + result, LogLevel::Info, kNameTag);
    return result;
}

QString ApiHelper::getLibreOfficeLockFile(const QString& filePath) const
{
    // The extension stays in the name: "/a/Plan.odt" gives "/a/.~lock.Plan.odt#".
    const QFileInfo document(filePath);
    return document.path() + QStringLiteral("/.~lock.") + document.fileName() + '#';
}

bool ApiHelper::deleteOwnerFile(const QString& filePath) const
{
    CORVANE_LOG("$$Begin deleteOwnerFile " + filePath, LogLevel::Info, kOwnerTag);
    const QString owner = getTemporaryFile(filePath);
    CORVANE_LOG("Temporary file  - " + owner, LogLevel::Info, kOwnerTag);
    // Both results are taken before they are combined; calling removeIfStale inside the || would
    // skip the lock file whenever the owner file had been removed.
    const bool ownerRemoved = removeIfStale(filePath, owner);
    const bool lockRemoved = removeIfStale(filePath, getLibreOfficeLockFile(filePath));
    CORVANE_LOG("$$End  deleteOwnerFile " + filePath, LogLevel::Info, kOwnerTag);
    return ownerRemoved || lockRemoved;
}

QString ApiHelper::shell(const QString& launchPath, const QStringList& arguments) const
{
    return Global::shell(launchPath, arguments);
}
