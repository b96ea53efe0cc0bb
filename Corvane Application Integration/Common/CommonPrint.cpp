// Printing documents of the server.
#include "Common/Common.h"

#include "Commands/ProfileFile.h"
#include "Commands/SessionCheck.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/SourceLog.h"


namespace {

const QString kTag = QStringLiteral("cvAI:CMMN:COPY");
const QString kLoopTag = QStringLiteral("cvAI:CVL");

// The default for where is evaluated at the call, so an entry carries the position of the caller
// and not of this helper. A wrapper around it would have to pass its own location on.
void log(const QString& message, const QString& tag = kLoopTag, LogLevel level = LogLevel::Info,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, tag, where);
}

void showPrintAlert(const QString& informativeText)
{
    CorvaneAlert::showAlert(informativeText, {Constants::OKButtonCaption()}, AlertStyle::Critical,
                            Constants::CorvaneTitle(), AlertAction::FirstButton);
}

// Adds one entry to each of the three lists, which keeps them parallel: index i in state, docId
// and err speaks of the same document. Appending to one list directly would shift the rest.
void append(Common::PrintResult& result, bool state, const QString& documentID, const QString& error)
{
    result.state << state;
    result.docId << documentID;
    result.err << error;
}

// A history entry that could not be written is only logged. The document has been printed by then,
// so its result stays a success.
void recordPrint(CorvaneRestApiServices& services, const QString& documentID)
{
    const StatusResult history = services.addPrintHistory(documentID);
    log(QStringLiteral("return state of addPrintHistory is  ") + QString::number(rawValue(history.state)));
    if (!history.status)
        log(QStringLiteral("Failed to add audit history for print, error is ") + history.errorDescription, kLoopTag,
            LogLevel::Warning);
}

}  // namespace

QString Common::getAppName(ApplicationType docType)
{
    switch (docType) {
    case ApplicationType::Word:
        return Constants::MicrosoftWord();
    case ApplicationType::Excel:
        return Constants::MicrosoftExcel();
    case ApplicationType::Powerpoint:
        return Constants::MicrosoftPowerPoint();
    default:
        return rawValue(docType);
    }
}

// Handles the documents one after another and records one outcome for each one it reaches. A
// missing program or a refused authorization ends the whole run: with A, B and C, and the program
// for B missing, the result holds A and B and says nothing of C. Callers must therefore match by
// docId and not assume as many entries as they asked for.
Common::PrintResult Common::printDocument(const QStringList& documentIDs) const
{
    log(QStringLiteral("**Begin PrintDocument"), kTag);
    clearExportDir();
    CorvaneRestApiServices services(URLSession::shared());
    if (!SessionCheck::isSignedIn(QStringLiteral("SendDocument"), kTag))
        return {};
    log(QStringLiteral("Printing documents.."), kTag);
    PrintResult result;
    // Gathered over the loop so that the user sees one alert at the end instead of one for each
    // document.
    QStringList unsupported;
    for (const QString& documentID : documentIDs) {
        const DocumentProfileResult profile = services.GetDocumentProfile(documentID);
        const std::optional<ProfileFile> file = ProfileFile::of(profile.docProfile);
        if (!file) {
            // Nothing names the file to fetch: the document fails as a failed download does.
            append(result, false, documentID, profile.errorDescription);
            continue;
        }
        // The type comes from the profile's extension alone, so an unsupported document is turned
        // away before anything is downloaded.
        const ApplicationType type = Global::getFileType(file->extension);
        if (type == ApplicationType::None) {
            unsupported << file->extension;
            append(result, false, documentID, Constants::UnsupportedDoc());
            continue;
        }
        const DownloadResult download = services.DownloadDocument(documentID, file->name, file->extension);
        if (!download.status) {
            append(result, false, documentID, download.errorDescription);
            continue;
        }
        const QString path = download.fileFullPath;
        // Tested after the download because the check takes the path of the file. The run stops
        // here, and the alert for unsupported types after the loop is not shown.
        if (const QStringList missing = Global::missingPrintPrograms(path); !missing.isEmpty()) {
            log(QStringLiteral("Failed to launch Application to check mojave authorization"), kLoopTag,
                LogLevel::Warning);
            log(QStringLiteral("Not on the search path: ") + missing.join(QStringLiteral(", ")), kLoopTag,
                LogLevel::Warning);
            showPrintAlert(QStringLiteral("Unable to print file as ") + getAppName(type) +
                           QStringLiteral(" is unavailable. Install it and try again."));
            append(result, false, documentID, Constants::failedtoLaunchApp());
            return result;
        }
        const QString application = rawValue(type);
        if (!checkAuthforApp(application)) {
            log(QStringLiteral("Show alert for authorization"));
            // The downloaded file is deleted only when showAlert returns true.
            if (showAlert(application, Constants::PrintDoc()))
                deleteFile(path);
            append(result, false, documentID, Constants::MojaveAuthorisationerror());
            return result;
        }
        // Printing works on a temporary copy, so there are two files to clear away afterwards, the
        // copy and the download.
        const QString copy = createTemporaryCopyforprinting(path, application);
        QString failure;
        const bool printed = Global::printFile(copy, application, &failure);
        if (printed)
            recordPrint(services, documentID);
        // Both deletions come after printFile has returned and run whether or not it succeeded.
        deleteFile(copy);
        deleteFile(path);
        append(result, printed, documentID, failure);
    }
    if (!unsupported.isEmpty()) {
        // Extensions zip, zip and xyz become "zip,xyz", in the order they first came up. The
        // comparison is case-sensitive, so zip and ZIP would both be listed.
        unsupported.removeDuplicates();
        showPrintAlert(Constants::UnsupportedDoc() + unsupported.join(QLatin1Char(',')) + QStringLiteral(". ") +
                       Constants::UnsupportedDocWarning());
    }
    return result;
}
