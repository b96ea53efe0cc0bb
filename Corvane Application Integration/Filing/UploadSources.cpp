// The local files of a filing launch and their temporary copies beside them.
#include "Filing/FilingWindowModel.h"

#include "Foundation/Constants.h"
#include "Foundation/DebugDescription.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/SafeFileName.h"
#include "Platform/UploadCopy.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QFile>
#include <QFileInfo>

namespace {

const char* const kUploadTag = "cvAI:VIEW:UPLOAD";
const char* const kTemporaryTag = "cvAI:VIEW:TEMP";
// The code with which the file system refuses access, as the log has always named it.
constexpr int kNoPermissionCode = 513;

// The default argument is evaluated at the call, so the log names the caller's position and not
// this helper's.
void logUpload(const QString& message, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, LogLevel::Info, kUploadTag, where);
}

void logTemporary(const QString& message, const char* tag = kTemporaryTag,
                  std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, LogLevel::Info, tag, where);
}

// The text up to its last "." (searched from the end), trimmed; "" without a ".".
QString withoutExtension(const QString& text)
{
    // Only the last dot counts: "brief.v2.docx" gives "brief.v2", and ".docx" gives "".
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : text.left(dot).trimmed();
}

}  // namespace

// Picks the source paths by launch mode, then makes a copy and works out the dialog path for each
// of them. Argument 1 is the mode and argument 2 the first file; with fewer arguments the lists
// stay as they were.
void FilingWindowModel::getUploadDocument()
{
    // Only an absent value stops here; an empty string goes on.
    if (!buttonAction)
        return;
    logUpload(QStringLiteral("Begin getUploadDocument"));
    if (m_arguments.size() >= 3) {
        const QString mode = m_arguments.at(1);
        logUpload(QStringLiteral("Mode - ") + mode);
        QStringList sources;
        if (mode == QLatin1String("UploadDocuments")) {
            // This mode takes everything after the mode: program, mode, a, b gives the sources a
            // and b.
            sources = m_arguments.mid(2);
        } else if (mode == QLatin1String("SelectandSaveAttachments") &&
                   *buttonAction == Constants::newVersionButton()) {
            // An absent list leaves before any upload list is touched. An empty one goes on
            // without sources, which empties originalfileName and uploadfileName.
            if (!listofFiles)
                return;
            if (!listofFiles->isEmpty())
                sources << listofFiles->first();
        } else {
            sources << m_arguments.at(2);
        }
        originalfileName = sources;
        logUpload(QStringLiteral("getUploadDocument:") + debugDescription(sources));
        uploadfileName.clear();
        for (const QString& source : sources) {
            const QString copy = createTemporaryCopy(source);
            // The loop has no exit here: where the termination request returns, the marker is
            // stored like a path and the remaining sources are still handled.
            if (copy == fileAccessError) {
                logUpload(QStringLiteral("Error while creating copy,Hence terminating that App"));
                ApplicationTerminator::requestTermination();
            }
            // An entry is added even when no copy was made, so that an index means the same source
            // here as in originalfileName.
            uploadfileName << copy;
            const UploadPath path = setUploadfilePath(source);
            uploadfilePath << path.uploadFilePath;
            uploadfileNameOnly << path.uploadFileNameOnly;
        }
    }
    logUpload(QStringLiteral("End getUploadDocument:") + debugDescription(uploadfileName));
}

std::optional<QString> FilingWindowModel::savedFileText() const
{
    // value() gives an empty string for a missing argument, so the mode can be compared before the
    // size is checked.
    if (m_arguments.value(1) != QLatin1String("Save") || m_arguments.size() < 3)
        return std::nullopt;
    // A reader's Save names its document after the copy and the document type.
    const QString named = m_arguments.size() >= 5 ? m_arguments.at(4) : m_arguments.at(2);
    // Resolves symbolic links, so the user sees where the file really is. The result is empty for
    // a file that does not exist, in which case the path is shown as it was given.
    const QString real = QFileInfo(named).canonicalFilePath();
    const QFileInfo file(real.isEmpty() ? named : real);
    // Both texts are filled in by one arg() call, so a "%1" or "%2" inside a folder or file name
    // stays as it is; two chained calls could replace it.
    return QStringLiteral("Saves this file of your computer:\n%1\n%2").arg(file.path(), file.fileName());
}

// The copy goes into the source's own folder, under the window's prefix and the name without
// special characters. Only the name is altered, never the folder, since the path must still lead
// there.
QString FilingWindowModel::createTemporaryCopy(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    // A bare name has no folder to put a copy in, so none is made.
    if (slash < 0)
        return QString();
    const QString folder = fileName.left(slash + 1);
    QString name = fileName.mid(slash + 1);
    logTemporary(QStringLiteral("createTemporaryCopy for uploadfileName:") + fileName);
    if (Global::hasSpecialCharacters(name))
        name = Global::stripSpecialCharacters(name);
    logTemporary(QStringLiteral("createTemporaryCopy for originalFileName:") + name);
    // A name that the prefix would make too long for the file system is shortened, keeping its extension.
    const QString copyPath = SafeFileName::pathIn(folder, temporaryCopyPrefix() + name);
    logTemporary(QStringLiteral("createTemporaryCopy for newTempFilePath:") + copyPath);
    // exists() follows a symbolic link and is false when its target is gone, so isSymLink() is
    // needed to find such a leftover too. remove() deletes the link and not its target. A failed
    // removal is only logged, and the copy is still tried.
    if (QFileInfo(copyPath).exists() || QFileInfo(copyPath).isSymLink()) {
        QFile leftover(copyPath);
        if (leftover.remove())
            logTemporary(QStringLiteral("createTemporaryCopy removeItem:") + copyPath, "cvAI:VEIW:TEMP");
        else
            logTemporary(QStringLiteral("createTemporaryCopy removeItem failed:") + leftover.errorString());
    }
    logTemporary(QFileInfo::exists(fileName) ? QStringLiteral("createTemporaryCopy upload file exists")
                                             : QStringLiteral("createTemporaryCopy upload file do not exists"));
    QString result;
    // An empty optional means that the copy succeeded; only then does the result become the copy's
    // path.
    if (const std::optional<UploadCopy::Failure> failure = UploadCopy::copy(fileName, copyPath); !failure) {
        logTemporary(QStringLiteral("createTemporaryCopy copyItem ") + fileName + QStringLiteral(" t0:") + copyPath);
        result = copyPath;
    } else if (failure->accessRefused &&
               Global::showCorvaneAlert(failure->description, Constants::CorvaneApplicationIntegrationAppTitle(),
                                        failure->refusedFolder)) {
        logTemporary(QStringLiteral("createTemporaryCopy copyItem ") + fileName + QStringLiteral(" t0:") + copyPath +
                     QStringLiteral(" failed with ") + QString::number(kNoPermissionCode));
        return fileAccessError;
    }
    if (automation.CheckIfAutomationServiceMenuAction())
        automation.CreateCopyForFileForAutomation(copyPath);
    return result;
}

// The number of "/"-separated parts decides: "a.docx" has one and is placed in the download
// directory with the bare name "a", while "/tmp/a.docx" has three, because the leading slash
// yields an empty first part, and keeps its path.
FilingWindowModel::UploadPath FilingWindowModel::setUploadfilePath(const QString& fileName)
{
    const QStringList parts = fileName.split(QLatin1Char('/'));
    logTemporary(QStringLiteral("Path tokens are ") + debugDescription(parts));
    if (parts.size() < 3) {
        istemporaryFilePath = false;
        return {Global::getDownloadDirectory() + fileName, withoutExtension(fileName)};
    }
    const QString last = parts.last();
    if (!last.contains(QLatin1Char('.')))
        return {QString(), withoutExtension(fileName)};
    // The system's temporary items, and the office applications' shared container.
    istemporaryFilePath = fileName.contains(QLatin1String("TemporaryItems")) ||
                          fileName.contains(QLatin1String("UBF8T346G9.Office"));
    return {fileName, withoutExtension(last)};
}

// Asks the server in two steps, first for the document's id and then for its profile; a failure in
// either gives "".
QString FilingWindowModel::getOriginalDocumentName()
{
    if (m_arguments.size() < 3)
        return QString();
    const QString documentID = documentIdOfLaunchFile();
    if (documentID.isEmpty())
        return QString();
    const DocumentProfileResult profile = cicom.GetDocumentProfile(documentID);
    if (profile.state != ApiReturnState::Success)
        return QString();
    // A profile without a "name" yields an undefined value, which the string check turns into "".
    const QJsonValue name = profile.docProfile.value(QStringLiteral("name"));
    return name.isString() ? name.toString() : QString();
}

QString FilingWindowModel::getDatabase(const QString& docID)
{
    // Exactly one "!" is accepted: "LIB!12.1" gives "LIB", while "LIB" and "A!B!C" both give "".
    const QStringList parts = docID.split(QLatin1Char('!'));
    return parts.size() == 2 ? parts.first() : QString();
}

// settleMetaDataFiles calls this only once the metadata file has been rewritten or removed. The
// list keeps its entries afterwards, so a path in it does not prove that the copy still exists.
void FilingWindowModel::removeUploadCopies() const
{
    for (const QString& copy : uploadfileName)
        Global::cleanup(copy, false);
}
