// What a selection or a new version in the file-picker dialog does in each
// launch mode, and the hyperlink insertion of a selected document.
#include "Application/InsertHyperLinkViewController.h"
#include "Application/NotificationScriptMessageHandler.h"
#include "Application/ViewController.h"
#include "Filing/DialogReply.h"
#include "Foundation/Constants.h"
#include "Launch/LaunchContext.h"
#include "Messaging/NotificationController.h"
#include "Platform/ApplicationTerminator.h"
#include "Session/DocumentHyperlink.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QJsonArray>

namespace {

const char* const kTag = "cvAI:NTY:HLR";

// The default argument is evaluated where log is called, so the entry names the caller's line
// instead of this helper.
void log(const QString& message, LogLevel level = LogLevel::Info,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, kTag, where);
}

// What a save, an upload or a mail filing takes of a selection: the profile
// the user filled in, the dialog's output around it and the file name.
struct SelectedProfile {
    QJsonObject profile;
    QJsonObject output;
    // Empty when the reply names no file: save and upload then stop at namesAFile, while
    // saveEmails goes on without it.
    std::optional<QString> fileName;
};

// toObject gives an empty object for a value of another type, so the nested lookup can run before
// either is checked. Both output_data and doc_profile must be objects, otherwise there is no
// selection at all; a missing filename alone is accepted.
std::optional<SelectedProfile> profileOf(const QJsonObject& data)
{
    const QJsonValue output = data.value(QStringLiteral("output_data"));
    const QJsonValue profile = output.toObject().value(QStringLiteral("doc_profile"));
    if (!output.isObject() || !profile.isObject())
        return std::nullopt;
    return SelectedProfile{profile.toObject(), output.toObject(), DialogReply::text(data, QStringLiteral("filename"))};
}

bool namesAFile(const SelectedProfile& selection)
{
    if (selection.fileName)
        return true;
    log(QStringLiteral("The selection names no file name, so nothing is saved"), LogLevel::Warning);
    return false;
}

// Word's footer shows the document's server fields: it is cleared or filled anew.
void refreshWordFooter(const QString& processName, const QString& action)
{
    if (processName.compare(QLatin1String("Word"), Qt::CaseInsensitive) == 0)
        Global::insertActionHandler(action);
}

}  // namespace

// Sends the reply to the action of the launch mode. Only Open writes status; the other modes leave
// the caller's value as it was. The result is true except when insertHyperLink inserted nothing or
// executeSaveNewDocument reported an opened window; modes not listed give true without an action.
bool NotificationScriptMessageHandler::processResponseForSelectAction(Mode mode, bool& status,
                                                                      const QString& selected,
                                                                      const QJsonObject& data)
{
    // Cleared before the mode is looked at, so every way out of the switch leaves it cleared.
    processSelection = false;
    switch (mode) {
    case Mode::Open:
        log(QStringLiteral("Run executeOpenAction"));
        status = cicom.executeOpenDocumentAction(selected, QStringLiteral("Open document")).status;
        log(QStringLiteral("End executeOpenAction"));
        return true;
    case Mode::Save:
        save(selected, data);
        return true;
    case Mode::InsertLink: {
        log(QStringLiteral("Run executeInsertLinkAction"));
        const bool inserted = insertHyperLink(data);
        log(QStringLiteral("End executeInsertLinkAction"));
        return inserted;
    }
    case Mode::SelectandSaveAttachments:
        // With any other button, or none set, attachments need nothing here. The new-version
        // button goes on to executeSaveNewDocument, like the two modes below.
        if (_view->buttonAction != Constants::newVersionButton())
            return true;
        [[fallthrough]];
    case Mode::SaveNewDocument:
    case Mode::SaveNewVersion: {
        log(QStringLiteral("Run executeSaveNewDocument"));
        // The new-version window ends the application once the user answered it.
        const bool opened = _view->executeSaveNewDocument(selected);
        log(QStringLiteral("End executeSaveNewDocument"));
        return !opened;
    }
    case Mode::SaveAppleMail:
    case Mode::SaveOutlookMail:
        saveEmails(selected, data);
        return true;
    case Mode::InsertAttachment:
        log(QStringLiteral("Run executeInsertAttachment"));
        _view->executeInsertAttachment(selected, DialogReply::text(data, QStringLiteral("action")).value_or(QString()));
        log(QStringLiteral("End executeInsertAttachment"));
        return true;
    case Mode::UploadDocument:
    case Mode::UploadDocuments:
        upload(mode, selected, data);
        return true;
    default:
        return true;
    }
}

void NotificationScriptMessageHandler::save(const QString& selected, const QJsonObject& data)
{
    log(QStringLiteral("Run executeSaveAction"));
    const std::optional<SelectedProfile> selection = profileOf(data);
    // A reply that lacks a profile or a file name returns before the calling document is closed,
    // so nothing the user has open is touched for a save that cannot run.
    if (!selection || !namesAFile(*selection))
        return;
    // The flag is the setting turned round: with original file names in use it is false, otherwise
    // true as in upload.
    const QString saveName = DialogReply::saveName(*selection->fileName, !Global::getUseOriginalFilename());
    QJsonObject profile = selection->profile;
    // insert overwrites any name the dialog sent, in a copy of the profile, so that the profile
    // and the command below carry the same saveName.
    profile.insert(QStringLiteral("name"), saveName);
    DocumentProfile profileParams{{QStringLiteral("doc_profile"), profile}};
    DialogReply::addTrustees(profileParams, selection->output, DialogReply::UserTrustees::ObjectsOnly);
    const bool pdfAction = _common.isPDFAction();
    // A PDF action leaves the calling document open, so the closing here and the menu and footer
    // work after the command are for the other saves only.
    if (!pdfAction)
        closeCallingDocument();
    runCommand(Mode::Save, selected, saveName, pdfAction, *selection->fileName, profileParams);
    if (!pdfAction) {
        NotificationController::removeExplicitServiceMenuAction();
        refreshWordFooter(_common.getProcessName(), QStringLiteral("Clear"));
    }
    log(QStringLiteral("End executeSaveAction"));
}

// Runs one save command per entry in uploadfileName, all with the same target, name and profile;
// an empty list runs none. Modes other than Save do nothing.
void NotificationScriptMessageHandler::runCommand(Mode mode, const QString& selected, const QString& fileName,
                                                  bool pdfAction, const QString& fileNameWithExtension,
                                                  const DocumentProfile& profileParams)
{
    if (mode != Mode::Save || !_view)
        return;
    for (const QString& upload : _view->uploadfileName)
        cicom.saveAsNewDocOrPDFAction(LaunchContext::arguments(), upload, selected, selected, fileName, pdfAction,
                                      profileParams, fileNameWithExtension);
}

void NotificationScriptMessageHandler::upload(Mode mode, const QString& selected, const QJsonObject& data)
{
    log(QStringLiteral("Run uploadDocumentAction"));
    const std::optional<SelectedProfile> selection = profileOf(data);
    if (!selection || !namesAFile(*selection))
        return;
    // An upload names its document without the characters a file name may not hold, whatever the setting.
    const QString saveName = DialogReply::saveName(*selection->fileName, true);
    QJsonObject profile = selection->profile;
    profile.insert(QStringLiteral("name"), saveName);
    DocumentProfile profileParams{{QStringLiteral("doc_profile"), profile}};
    // Trustees from the dialog's output are added for a single upload only; UploadDocuments sends
    // the profile without them.
    if (mode == Mode::UploadDocument)
        DialogReply::addTrustees(profileParams, selection->output, DialogReply::UserTrustees::ObjectsOnly);
    _view->executeUploadDocumentAction(selected, selected, saveName, profileParams, *selection->fileName);
    log(QStringLiteral("End uploadDocumentAction"));
}

// Files each metadata file with the same profile. The file name is optional here, unlike in save
// and upload, because the names come from mailMetadataFiles, which is given the window's
// originalfileName as well.
void NotificationScriptMessageHandler::saveEmails(const QString& selected, const QJsonObject& data)
{
    log(QStringLiteral("Run executeSaveEML"));
    const std::optional<SelectedProfile> selection = profileOf(data);
    if (!selection)
        return;
    const DocumentProfile profileParams{{QStringLiteral("doc_profile"), selection->profile}};
    const QStringList files = DialogReply::mailMetadataFiles(_view->originalfileName, selection->fileName);
    // Only a warning: the loop files the returned list either way. If the reply names a.txt and
    // the list holds b.txt alone, the two differ and b.txt is filed.
    if (selection->fileName && files != QStringList{*selection->fileName})
        log(QStringLiteral("The selection names a file the filing was not started with, so it files its own: ") +
                *selection->fileName,
            LogLevel::Warning);
    for (const QString& metadataFile : files)
        _view->executeSaveEML(selected, selected, metadataFile, profileParams);
    log(QStringLiteral("End executeSaveEML"));
}

void NotificationScriptMessageHandler::closeCallingDocument()
{
    Global::closeDocument(_common.getProcessName(), _common.getActionName());
    if (_view)
        _view->activate();
}

// Saves a new version of the document named in the reply, then asks the application to end. A
// reply that newVersionOf rejects, or that names no document, returns before anything is closed
// and does not end the application.
void NotificationScriptMessageHandler::processResponseForNewVersion(const QJsonObject& body)
{
    log(QStringLiteral("Saving as new version..."));
    const std::optional<DialogReply::NewVersion> reply = DialogReply::newVersionOf(body);
    if (!reply)
        return;
    if (!reply->documentID || !_view) {
        log(QStringLiteral("The new version names no document, so nothing is saved"), LogLevel::Warning);
        return;
    }
    log(QStringLiteral("PDF or not..."), LogLevel::Warning);
    // Asked once and kept, so that closing before the save and tidying up after it take the same
    // branch.
    const bool pdfAction = _common.isPDFAction();
    if (!pdfAction) {
        log(QStringLiteral("Not PDF. Get process Name and close currently opened document..."), LogLevel::Warning);
        closeCallingDocument();
    }
    log(QStringLiteral("Execute save as new version..."));
    const QString description = _view->uploadfileNameOnly.isEmpty()
                                    ? QString()
                                    : DialogReply::text(reply->docProfile, QStringLiteral("name")).value_or(QString());
    // The engine removes the checked-out original and the uploaded copy once
    // the server holds the version; the handed-over file stays the user's.
    cicom.saveNewVersionOrPDFVersion(*reply->documentID, pdfAction, reply->profileParams, description,
                                     cicom.getCheckOutDocumentPath(LaunchContext::arguments()),
                                     _view->uploadfileName.value(0));
    log(QStringLiteral("Done - Execute save as new version..."));
    if (!pdfAction) {
        NotificationController::removeExplicitServiceMenuAction();
        log(QStringLiteral("Removed ServiceMenuAction"), LogLevel::Warning);
        refreshWordFooter(_common.getProcessName(), QStringLiteral("Insert"));
    }
    ApplicationTerminator::requestTermination();
}

// Offers the first selected document as a link and inserts it once the dialog is confirmed.
// Returns false when there is nothing to link or the user cancels, and executeHyperlink is not
// called then.
bool NotificationScriptMessageHandler::insertHyperLink(const QJsonObject& data)
{
    log(QStringLiteral("**Begin insertHyperLink"));
    const std::optional<QString> action = DialogReply::text(data, QStringLiteral("action"));
    const QJsonValue chosen = data.value(QStringLiteral("output_data")).toObject().value(QStringLiteral("selected"));
    // at(0) on an empty array, or on a missing selected, gives an undefined value, so this one
    // test covers a missing, an empty and a malformed selection.
    if (!chosen.toArray().at(0).isObject())
        return false;
    const DocumentHyperlink hyperlink = DocumentHyperlink::fromEntry(chosen.toArray().at(0).toObject().toVariantMap());
    CORVANE_LOG(QStringLiteral("Inserting Hyperlink - ") + hyperlink.described(), LogLevel::Info, "");
    if (!hyperlink.id || !hyperlink.link) {
        log(QStringLiteral("The selection names no document link, so nothing is inserted"), LogLevel::Warning);
        return false;
    }
    // An absent action compares unequal to "1", so it gives the same target as any other value.
    const DocumentHyperlink::Target target = hyperlink.target(action == QLatin1String("1"));
    const QString name = hyperlink.name.value_or(QString());
    InsertHyperLinkViewController dialog(_view);
    dialog.setCVL(target.link);
    dialog.setDisplayText(name);
    if (dialog.exec() != InsertHyperLinkViewController::OKResponse) {
        log(QStringLiteral("**End insertHyperLink(CANCELED)"));
        return false;
    }
    // If the user clears the text, the document's name takes its place: an empty field for
    // plan.docx shows plan.docx.
    const QString displayText = dialog.DisplayText().isEmpty() ? name : dialog.DisplayText();
    _common.executeHyperlink(displayText, target.number, target.version, target.link, name);
    log(QStringLiteral("**End insertHyperLink(OK)"));
    return true;
}
