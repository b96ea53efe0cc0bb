/*
 * Copies a user's file and turns the outcome into a result word, a log line and, where access was
 * refused, a prompt. The private-folder routines for upload and reader go through
 * intoPrivateFolder, while createTemporaryCopy writes beside the source; all of them end in
 * copied, which fills an Attempt. An empty copyPath in that Attempt is the mark of failure. The
 * caller's path is overwritten only after a copy succeeded, so it can be relied on to name the
 * source otherwise. removeCopy undoes intoPrivateFolder and accepts only paths of the shape that
 * function builds.
 */
#include "TemporaryCopy.h"

#include "AutomationSwitches/Automation.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/PrivateFolder.h"
#include "Platform/UploadCopy.h"
#include "Session/Global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <cstdlib>
#include <cstring>


namespace {

const QString kReaderTag = QStringLiteral("cvA:ADOBEREADER:TEMP");
const QString kUploadTag = QStringLiteral("cvAI:UPLOADVIEW:TEMP");
const QString kEnd = QStringLiteral("**End createTemporaryCopy_macOS_1015");
// Shared by intoPrivateFolder, which names the folders with it, and removeCopy, which refuses a
// folder without it; the two must keep using the same prefix.
const QString kCopyFolderPrefix = QStringLiteral("copy-");

// The number the log lines give a refused write, as the suite's other programs log it.
constexpr int kWriteRefusedCode = 513;

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The folder that holds `path`: the text before its last "/".
QString folderOf(const QString& path)
{
    return QFileInfo(path).path();
}

// A refusal told as the system tells it: the folder's name comes last.
QString refusalDescription(const QString& source, const QString& refusedFolder)
{
    // The two-argument arg fills both places in one pass, so a file name that itself contains "%2"
    // is left as it stands.
    return QStringLiteral("The file \u201c%1\u201d couldn\u2019t be copied because you don\u2019t have permission to "
                          "access \u201c%2\u201d.")
        .arg(fileNameOf(source), fileNameOf(refusedFolder));
}

// For a refusal this picks the folder out of the sentence: a text ending in access “Documents”.
// gives Documents, because byWords leaves out the closing quote and the full stop.
QString lastWord(const QString& text)
{
    const QStringList words = TemporaryCopy::byWords(text);
    return words.isEmpty() ? QString() : words.last();
}

TemporaryCopy::Attempt copied(const QString& source, const QString& copyPath)
{
    // An empty optional means the copy was made. Of the failures, only a refusal gets the sentence
    // that ends with the folder's name; the others keep the description UploadCopy gave.
    const std::optional<UploadCopy::Failure> failure = UploadCopy::copy(source, copyPath);
    if (!failure)
        return {copyPath, false, QString()};
    if (failure->accessRefused)
        return {QString(), true, refusalDescription(source, failure->refusedFolder)};
    return {QString(), false, failure->description};
}

// The upload routines' answer to a copy that failed.
QString uploadFailure(const TemporaryCopy::Attempt& attempt, const QString& refusalLog)
{
    // Only a refusal raises the alert. Other failures are logged and answered with kNoCopy, which
    // lets the caller tell the two apart.
    if (!attempt.accessRefused) {
        CORVANE_LOG(QStringLiteral("No copy was made: ") + attempt.description, LogLevel::Warning, kUploadTag);
        return TemporaryCopy::kNoCopy;
    }
    Global::showCorvaneAlert(attempt.description, Constants::CorvaneAgentAppTitle(), lastWord(attempt.description));
    CORVANE_LOG(refusalLog, LogLevel::Warning, kUploadTag);
    return TemporaryCopy::kFileAccessError;
}

}  // namespace

namespace TemporaryCopy {

QString copiesFolder()
{
    return PrivateFolder::ensureSubfolder(QStringLiteral("Corvane"));
}

Attempt intoPrivateFolder(const QString& source)
{
    const QString folder = copiesFolder();
    if (folder.isEmpty())
        return {QString(), false, QStringLiteral("The private folder ") + PrivateFolder::path() +
                                      QStringLiteral(" cannot be used for copies")};
    // mkdtemp works on bytes in the file system's encoding and writes the chosen name back into
    // this buffer, so the pattern has to be a modifiable array; afterwards it holds the real
    // folder's path.
    QByteArray pattern = QFile::encodeName(folder + '/' + kCopyFolderPrefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return {QString(), false, QString::fromLocal8Bit(std::strerror(errno))};
    const QString own = QFile::decodeName(pattern);
    Attempt attempt = copied(source, own + '/' + fileNameOf(source));
    // Without a copy the new folder has no use, and no caller learns its path, so it is removed
    // here.
    if (attempt.copyPath.isEmpty())
        QDir(own).removeRecursively();
    return attempt;
}

// Takes away a copy and its own folder, but only when the path is exactly two levels below the
// copies folder and the level between starts with the prefix. The user's /home/u/report.pdf fails
// this, as the parent of its folder is /home, so a path that was never replaced by a copy is left
// alone.
bool removeCopy(const QString& copyPath)
{
    const QFileInfo copy(copyPath);
    const QFileInfo own(copy.path());
    const QString folder = copiesFolder();
    if (folder.isEmpty() || copy.fileName().isEmpty() || own.path() != folder ||
        !own.fileName().startsWith(kCopyFolderPrefix) || !PrivateFolder::isTrusted(own.filePath()))
        return false;
    // A link in the copy's place is removed itself, never what it points at.
    QFile::remove(copy.filePath());
    // rmdir removes only an empty folder, so the answer is false when the file could not be
    // removed or something else lies beside it.
    return QDir().rmdir(own.filePath());
}

// Walks the boundaries and cuts out the text between each word start and the next word end. In
// "Hi, you" a word opens at 0 and closes at 2, the next opens at 4 and closes at 7, giving "Hi"
// and "you".
QStringList byWords(const QString& text)
{
    QStringList words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    // -1 means that no word is open.
    qsizetype start = -1;
    // toNextBoundary gives -1 after the last boundary, which ends the loop.
    for (qsizetype position = 0; position >= 0; position = finder.toNextBoundary()) {
        const QTextBoundaryFinder::BoundaryReasons reasons = finder.boundaryReasons();
        // The end is handled before the start because one boundary can be both: the other way
        // round, the new start would overwrite the old one and the finished word would be lost.
        if ((reasons & QTextBoundaryFinder::EndOfItem) && start >= 0) {
            words.append(text.mid(start, position - start));
            start = -1;
        }
        if (reasons & QTextBoundaryFinder::StartOfItem)
            start = position;
    }
    return words;
}

QString createTemporaryCopy_macOS_1015(QString& uploadfilePath)
{
    CORVANE_LOG(QStringLiteral("**Begin createTemporaryCopy_macOS_1015"), LogLevel::Info, kUploadTag);
    if (uploadfilePath.isEmpty())
        return kSuccess;
    const QString source = uploadfilePath;
    // Tested before readability, so a missing file or a folder gives kNoCopy without prompting the
    // user about permissions.
    if (!QFileInfo(source).isFile()) {
        CORVANE_LOG(QStringLiteral("No file to copy at ") + source, LogLevel::Info, kUploadTag);
        return kNoCopy;
    }
    CORVANE_LOG(QStringLiteral("Checking ") + source + QStringLiteral(" readable or not..."), LogLevel::Info,
                kUploadTag);
    const bool readable = QFileInfo(source).isReadable();
    CORVANE_LOG(QStringLiteral("File ") + fileNameOf(source) + QStringLiteral(" READABLE : ") +
                    (readable ? QStringLiteral("true") : QStringLiteral("false")),
                LogLevel::Info, kUploadTag);
    // An unreadable file is caught before any folder is made for it. The alert is given the
    // source's folder directly, not a word taken from a description as in uploadFailure.
    if (!readable) {
        CORVANE_LOG(QStringLiteral("Alerting user for checking option in system preference settings..."),
                    LogLevel::Info, kUploadTag);
        Global::showCorvaneAlert(QString(), Constants::CorvaneAgentAppTitle(), Global::getFolder(folderOf(source)));
        CORVANE_LOG(QStringLiteral("OPERATION NOT PERMITTED - createTemporaryCopy copyItem ") + source +
                        QStringLiteral(" t0:") + copiesFolder() + '/' + fileNameOf(source) + QStringLiteral(" failed"),
                    LogLevel::Warning, kUploadTag);
        return kFileAccessError;
    }
    const Attempt attempt = intoPrivateFolder(source);
    if (attempt.copyPath.isEmpty())
        return uploadFailure(attempt, QStringLiteral("EXCEPTIOM - OPERATION NOT PERMITTED - createTemporaryCopy copyItem ") +
                                          source + QStringLiteral(" t0:") + copiesFolder() +
                                          QStringLiteral(" failed with ") + QString::number(kWriteRefusedCode));
    uploadfilePath = attempt.copyPath;
    CORVANE_LOG(kEnd, LogLevel::Info, kUploadTag);
    return kSuccess;
}

QString createTemporaryCopy(QString& uploadfilePath)
{
    // The slash splits folder from name: /home/u/a.pdf becomes /home/u/ plus the prefix plus
    // a.pdf. The name is fixed for a given source, so a later copy takes the place of an earlier
    // one.
    const qsizetype slash = uploadfilePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return kSuccess;
    const QString source = uploadfilePath;
    QString name = source.mid(slash + 1);
    if (Global::hasSpecialCharacters(name))
        name = Global::stripSpecialCharacters(name);
    const QString copyPath = source.left(slash + 1) + Global::FILENAME_PREFIX + name;
    // An older copy goes first; a link standing there is removed, never followed.
    QFile::remove(copyPath);
    const Attempt attempt = copied(source, copyPath);
    if (attempt.copyPath.isEmpty())
        return uploadFailure(attempt, QStringLiteral("createTemporaryCopy copyItem ") + source +
                                          QStringLiteral(" t0:") + copyPath + QStringLiteral(" failed with ") +
                                          QString::number(kWriteRefusedCode));
    uploadfilePath = attempt.copyPath;
    return kSuccess;
}

// Each failure comes back as kFileAccessError, also those for which the upload routines would
// answer kNoCopy, so a caller cannot tell the reasons apart by the result word.
QString forReaderAction(const QString& filePath, const QString& documentPath, Automation& automation,
                        QString& tempfilePath)
{
    CORVANE_LOG(QStringLiteral("**Begin createTemporaryCopy_macOS_1015"), LogLevel::Info, kReaderTag);
    if (filePath.isEmpty()) {
        CORVANE_LOG(kEnd, LogLevel::Info, kReaderTag);
        return kFileAccessError;
    }
    CORVANE_LOG(QStringLiteral("Valid file path"), LogLevel::Info, kReaderTag);
    if (!QFileInfo::exists(filePath)) {
        if (!automation.CheckIfAutomationServiceMenuAction())
            CORVANE_LOG(QStringLiteral("**File doesn't exist- ") + Constants::fileDeleted(), LogLevel::Warning,
                        kReaderTag);
        // Called in both modes; reportReaderFailure itself chooses between the recorded result and
        // the alert.
        reportReaderFailure(automation, documentPath, Constants::fileDeleted());
        return kFileAccessError;
    }
    CORVANE_LOG(QStringLiteral("file exists"), LogLevel::Info, kReaderTag);
    const QString sourceFolder = folderOf(filePath);
    CORVANE_LOG(QStringLiteral("Checking if Corvane Agent has access to ") + sourceFolder + ' ', LogLevel::Info,
                kReaderTag);
    // The permission asked about is that of the integration application on the source's folder,
    // not the readability of this one file to the agent.
    const bool permitted = Global::checkPermission(Constants::CorvaneApplicationIntegrationAppTitle(), sourceFolder);
    CORVANE_LOG(QStringLiteral("File ") + fileNameOf(filePath) + QStringLiteral(" accessPermission : ") +
                    (permitted ? QStringLiteral("true") : QStringLiteral("false")),
                LogLevel::Info, kReaderTag);
    if (!permitted)
        return kFileAccessError;
    CORVANE_LOG(QStringLiteral("Corvane Agent will copy ") + filePath + QStringLiteral(" to ") + copiesFolder(),
                LogLevel::Info, kReaderTag);
    const Attempt attempt = intoPrivateFolder(filePath);
    if (attempt.copyPath.isEmpty()) {
        CORVANE_LOG(QStringLiteral("Exception - ") + attempt.description, LogLevel::Warning, kReaderTag);
        // Only a refusal prompts the user; another failure leaves just its log lines.
        if (attempt.accessRefused) {
            Global::showCorvaneAlert(attempt.description, Constants::CorvaneAgentAppTitle(),
                                     Global::getFolder(sourceFolder));
            CORVANE_LOG(QStringLiteral("EXCEPTIOM - OPERATION NOT PERMITTED - createTemporaryCopy copyItem ") +
                            filePath + QStringLiteral(" t0:") + copiesFolder() + QStringLiteral(" failed with ") +
                            QString::number(kWriteRefusedCode),
                        LogLevel::Warning, kReaderTag);
        } else {
            CORVANE_LOG(kEnd, LogLevel::Info, kReaderTag);
        }
        return kFileAccessError;
    }
    // The only place where tempfilePath is written, so it keeps its old value on every failure.
    tempfilePath = attempt.copyPath;
    CORVANE_LOG(QStringLiteral("Corvane Agent did copy") + filePath + QStringLiteral(" to ") + attempt.copyPath,
                LogLevel::Info, kReaderTag);
    return kSuccess;
}

void reportReaderFailure(Automation& automation, const QString& documentPath, const QString& text)
{
    // The return matters: without it an automation run would also raise the critical alert.
    if (automation.CheckIfAutomationServiceMenuAction()) {
        automation.writeCheckinResultInPlist(false, documentPath, QString(), text, {CacheRecord()});
        return;
    }
    CorvaneAlert::showWarningMessage(text, QString(), AlertStyle::Critical);
}

}  // namespace TemporaryCopy
