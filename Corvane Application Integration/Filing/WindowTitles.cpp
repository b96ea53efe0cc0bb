// The filing window's title, and whether the window may stay once shown.
#include "Filing/FilingWindowModel.h"

#include "Foundation/Constants.h"
#include "Session/Global.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace {

const char* const kShorteningTag = "REST:V2";
const QString kAttachmentMarker = QStringLiteral("_corv_");
constexpr qsizetype kShortenedLength = 45;

QString withServer(const QString& opening, const QString& server)
{
    return opening + QStringLiteral(" [") + server + QLatin1Char(']');
}

// The titles that both forms of launch give alike; none for the other modes.
std::optional<QString> commonTitle(const QString& mode, const QString& server, const QString& uploadName)
{
    if (mode == QLatin1String("InsertAttachment"))
        return QStringLiteral("Select");
    if (mode == QLatin1String("SaveOutlookMail") || mode == QLatin1String("SaveAppleMail") ||
        mode == QLatin1String("Browse"))
        return withServer(FilingWindowModel::dialogMenuTitle, server);
    if (mode == QLatin1String("UploadDocuments"))
        return withServer(QStringLiteral("Upload files:"), server);
    if (mode == QLatin1String("UploadDocument"))
        return withServer(QStringLiteral("Upload file: ") + uploadName, server);
    if (mode == QLatin1String("Save"))
        return withServer(QStringLiteral("Save Document"), server);
    if (mode == QLatin1String("SaveNewVersion"))
        return withServer(QStringLiteral("New Version"), server);
    if (mode == QLatin1String("SaveNewDocument"))
        return withServer(QStringLiteral("Select the file to Update"), server);
    return std::nullopt;
}

bool isAttachmentMode(const QString& mode)
{
    return mode == QLatin1String("SaveAttachments") || mode == QLatin1String("SelectandSaveAttachments");
}

// The attachment's own name: what follows the filing marker in its file name.
QString attachmentName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype marker = name.lastIndexOf(kAttachmentMarker);
    const qsizetype start = marker + kAttachmentMarker.size();
    return marker >= 0 && start < name.size() ? name.mid(start) : name;
}

}  // namespace

FilingWindowModel::Appearance FilingWindowModel::appearance() const
{
    Appearance shown;
    if (m_arguments.size() >= 2) {
        setMenuTitle(m_arguments.at(1), shown.title);
    } else if (m_arguments.size() == 1) {
        const QMap<QString, QString> parameters = _common.getOutputParameters();
        if (parameters.contains(QStringLiteral("param1"))) {
            setMenuTitleMultiParameterCase(parameters.value(QStringLiteral("param1")), shown.title);
            shown.linkForm = true;
        }
    }
    shown.keepsWindow = (!token.isEmpty() || shown.linkForm) && !shown.title.isEmpty();
    return shown;
}

void FilingWindowModel::setMenuTitle(const QString& mode, QString& title) const
{
    if (mode == QLatin1String("Open")) {
        title = withServer(QStringLiteral("Open Document"), serverName);
        setMenuTitleAccordingToActiveApplicationType(_common.getActiveApplication(), title);
    } else if (mode == QLatin1String("InsertLink")) {
        title = withServer(QStringLiteral("Insert Corvane Link"), serverName);
    } else if (isAttachmentMode(mode)) {
        setAttachmentTitle(title);
    } else if (const auto common = commonTitle(mode, serverName,
                                               getFileNameforMenuTitle(uploadfilePath.value(0),
                                                                       uploadfileNameOnly.value(0)))) {
        title = *common;
    }
}

void FilingWindowModel::setMenuTitleAccordingToActiveApplicationType(ApplicationType type, QString& title) const
{
    switch (type) {
    case ApplicationType::Word: title = withServer(QStringLiteral("Open Document"), serverName); break;
    case ApplicationType::Excel: title = withServer(QStringLiteral("Open Workbook"), serverName); break;
    case ApplicationType::Powerpoint: title = withServer(QStringLiteral("Open Presentation"), serverName); break;
    case ApplicationType::Keynote: title = withServer(QStringLiteral("Open Keynote"), serverName); break;
    case ApplicationType::Numbers: title = withServer(QStringLiteral("Open Spreadsheet"), serverName); break;
    case ApplicationType::Pages: title = withServer(QStringLiteral("Open Pages"), serverName); break;
    case ApplicationType::AdobeAcrobat:
    case ApplicationType::AdobeReader: title = withServer(QStringLiteral("Open PDF"), serverName); break;
    default: break;
    }
}

void FilingWindowModel::setAttachmentTitle(QString& title) const
{
    if (!buttonAction || !sameDestination || !selectedFiles || !listofFiles)
        return;
    if (*buttonAction == Constants::newVersionButton()) {
        title = withServer(QStringLiteral("Select the file to Update"), serverName);
    } else if (*buttonAction == Constants::newDocumentButton() && !*sameDestination && selectedFiles->size() > 1 &&
               !listofFiles->isEmpty()) {
        title = QStringLiteral("Choose a Location to Save Attachment: ") +
                limitstringLength(attachmentName(listofFiles->first())) + QStringLiteral(" - [") + serverName +
                QLatin1Char(']');
    } else {
        title = withServer(dialogMenuTitle, serverName);
    }
}

void FilingWindowModel::setMenuTitleMultiParameterCase(const QString& mode, QString& title) const
{
    if (mode == QLatin1String("Open")) {
        title = withServer(QStringLiteral("Open Document"), serverName);
    } else if (isAttachmentMode(mode)) {
        if (buttonAction)
            title = *buttonAction == Constants::newVersionButton() ? withServer(QStringLiteral("Select the file to Update"), serverName)
                                                                    : withServer(dialogMenuTitle, serverName);
    } else if (const auto common = commonTitle(mode, serverName,
                                               getFileNameforMenuTitle(uploadfilePath.value(0),
                                                                       uploadfileNameOnly.value(0)))) {
        title = *common;
    }
}

QString FilingWindowModel::getFileNameforMenuTitle(const QString& filePath, const QString& fileNameOnly) const
{
    const QString name = cleanFileName(fileNameOnly);
    return name.isEmpty() ? QString() : name + extensionOfPath(filePath);
}

QString FilingWindowModel::limitstringLength(const QString& orgString)
{
    // What a reader counts as one character, however many code points it takes.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, orgString);
    qsizetype count = 0;
    qsizetype cut = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        if (++count == kShortenedLength)
            cut = next;
    }
    if (count < Constants::filenameLimit)
        return orgString;
    const QString shortened = orgString.left(cut) + QLatin1Char('~');
    CORVANE_LOG(QStringLiteral("**File name length ") + QString::number(kShortenedLength + 1), LogLevel::Info,
                kShorteningTag);
    return shortened;
}
