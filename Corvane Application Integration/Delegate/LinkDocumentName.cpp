/*
 * Finds the name to show for the document behind a link, and decides on the way whether the launch
 * may go on. The verb and the ids are read locally first, so a link that names no document costs
 * no server request. Then come the sign-in check, the request for the document's record and the
 * extension policy, each relying on the one before. An empty result without the terminate mark
 * means that there is no name to show and the launch continues.
 */
#include "Delegate/LinkDocumentName.h"

#include "Delegate/SplashTexts.h"
#include "Engine/CheckInAndCheckOutManager.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Links/CVLHandler.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

namespace {

const char* const kTag = "cvAI:CMMN";

void log(const QString& message, LogLevel level = LogLevel::Debug,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kTag, where);
}

// A line of a step of the look-up, under the look-up's file and function.
void logStep(const QString& message, const std::source_location& operation,
             std::source_location statement = std::source_location::current())
{
    // Takes two positions: the look-up the line is filed under, and the statement that wrote it.
    SourceLog::write(message, LogLevel::Debug, kTag, operation, statement);
}

// Pairs the log line with the result that ends the application, so no such exit from the look-up
// goes unlogged. The position defaults to the caller's.
LinkDocumentLookup terminating(const QString& message, std::source_location where = std::source_location::current())
{
    log(message, LogLevel::Info, where);
    return {QString(), true};
}

// The log line of a refused sign-in; none once signed in. A renewed sign-in
// stays for the rest of the process. Its lines belong to the look-up that
// asks (`operation`).
std::optional<QString> signInRefusal(CheckInAndCheckOutManager& manager, const QString& tag,
                                     const QString& documentID,
                                     std::source_location operation = std::source_location::current())
{
    logStep(QStringLiteral("Get logged in user..."), operation);
    const ApiReturnState state = manager.getLoggedInUser(tag, documentID, false).state;
    // A cancelled sign-in ends the matter at once; the login window below is only for a session
    // that was refused or failed.
    if (state == ApiReturnState::Cancelled)
        return QStringLiteral("**User cancelled login. Terminating cvAI app.");
    // Every other state counts as signed in, not just Success.
    if (state != ApiReturnState::UnAuthorized && state != ApiReturnState::Error)
        return std::nullopt;
    logStep(QStringLiteral("Token expired. Re-authenticating session..."), operation);
    // Only Cancel and Stop are refusals; any other response is taken as a renewed session.
    const Global::ModalResponse response = Global::showLoginDialog();
    if (response == Global::ModalResponseCancel || response == Global::ModalResponseStop)
        return QStringLiteral("##Login failed or User cancelled it. Terminating cvAI app.");
    logStep(QStringLiteral("Token renewed. Going to check-out the document..."), operation);
    return std::nullopt;
}

// Builds a line such as "Plan.docx -  " followed by the reason. The full, unshortened name is used
// here, unlike in the splash.
void showAccessRestricted(const CheckedOutRecord& record)
{
    const QString message = Constants::AccessRestricted() + QStringLiteral("\n\n ") + record.fullFileName +
                            QStringLiteral(".") + record.fileExt + QStringLiteral(" -  ") +
                            rawValue(Constants::MethodOutput::OperationNotPermitted);
    CorvaneAlert::showWarningMessage(message, QString(), AlertStyle::Critical);
}

}  // namespace

LinkDocumentLookup LinkDocumentName::getfilenamesFromSupportedCommands(const QString& cvlLink,
                                                                       const StartUpActions& actions)
{
    // An empty link and one without a readable verb both come out as no verb, and the launch goes
    // on without a name.
    const std::optional<QString> verb = cvlLink.isEmpty() ? std::nullopt : actions.verbOf(cvlLink);
    if (!verb)
        return {};
    log(QStringLiteral("**Action - ") + CVLHandler::logged(*verb));
    if (!SplashTexts::verbNamesDocument(*verb))
        return {};
    log(QStringLiteral("Get action tag...."));
    const QString tag = SplashTexts::getActionTag(*verb);
    log(QStringLiteral("Found action tag as ") + tag + QStringLiteral("."));
    log(QStringLiteral("GetDocumentObjectID...."));
    const QStringList ids = actions.documentIDsOf(cvlLink);
    if (ids.isEmpty())
        return {};
    log(QStringLiteral("docID not empty"));
    // A link may carry several ids; only the first is looked up. The reference points into the
    // list above, which outlives its use.
    const QString& documentID = ids.first();

    CheckInAndCheckOutManager manager;
    // Must come before the record is requested, so that the request is made with a session that
    // was just checked or renewed.
    if (const std::optional<QString> refusal = signInRefusal(manager, tag, documentID))
        return terminating(*refusal);
    log(QStringLiteral("Checking document is already checked out or not..."));
    const CheckedOutRecord record = manager.checkIfDocumentIsAlreadyCheckedOut(documentID, tag);
    if (record.state != ApiReturnState::Success) {
        log(QStringLiteral("Failed to Check-OUT document..."), LogLevel::Warning);
        // Only Error ends the application. Any other state short of Success leaves the name empty
        // and lets the launch continue.
        if (record.state == ApiReturnState::Error)
            return terminating(QStringLiteral("**Error - filename is empty. Terminating cvAI"));
        return {};
    }
    log(QStringLiteral("Checking-OUT document..."));
    // The extension is known only from the server's record, so the policy cannot be applied any
    // earlier.
    if (!Global::isExtensionAllowed(record.fileExt)) {
        showAccessRestricted(record);
        return terminating(QStringLiteral("**Warning - file extension appears under blacklisted ones. Terminating cvAI"));
    }
    return {SplashTexts::shownFileName(record.fullFileName, record.fileExt), false};
}
