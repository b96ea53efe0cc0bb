#pragma once

#include "AutomationSwitches/Automation.h"
#include "Engine/CheckInJournal.h"
#include "Engine/CheckInSettlement.h"
#include "Engine/EngineResults.h"
#include "Foundation/Enumerations.h"
#include "Platform/FileSnapshot.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/ApiHelper.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The check-out and check-in engine. Every program makes its own engine and
// calls it on its own thread; each operation runs to its end, blocking while
// the server answers, and reports through its result, the local store's row of
// the document, and user notifications. Engines on several threads share the
// one store.
class CheckInAndCheckOutManager {
public:
    CheckInAndCheckOutManager();
    virtual ~CheckInAndCheckOutManager();
    CheckInAndCheckOutManager(const CheckInAndCheckOutManager&) = delete;
    CheckInAndCheckOutManager& operator=(const CheckInAndCheckOutManager&) = delete;

    ApiHelper helper;
    // One entry per item that failed or succeeded in a multi-item filing run.
    QList<QMap<QString, QString>> failedDocumentsDic;
    QList<QMap<QString, QString>> successDocumentsDic;

    CorvaneRestApiServices& corvaneRestAPI() { return m_corvaneRestAPI; }
    Automation& automation() { return m_automation; }

    // ---- Check-in ----
    virtual bool validator(const QString& filePath);
    // The check-in without the file test and the start record; notifies a success.
    virtual bool retryCheckin(const QString& docid, const QString& filePath);
    virtual EngineStatus checkIndocumnetAfterValidation(const QString& docid, const QString& filePath);
    // True once the server holds the file's content and the local copy and its row are gone.
    virtual EngineStatus checkInDocument(const QString& docid, const QString& filePath);
    virtual EngineStatus checkInIfDocumentIsCheckedOut(const QString& docid, const QString& filePath,
                                                       const QJsonObject& docProfile, Access_Level accessPermission);
    virtual void checkInAccordingToOptionType(bool& status, QString& message, const QString& docid,
                                              const QString& filePath, const QJsonObject& docProfile,
                                              Access_Level access);
    // Ends the check-out: unlocks, or where unlocking is refused puts the local
    // file over the server's. Only for edits that are not on the server yet.
    virtual EngineStatus unlockOrReplace(const QString& docid, const QString& action, const QString& filePath,
                                         const QString& fileDescription, const QJsonObject& docProfile,
                                         Access_Level accessPermission);
    // Ends the check-out of a document whose edits are already on the server as
    // a new version or document: unlocks, and never replaces the source's file.
    // A refused unlock leaves the check-out and records a permanent failure.
    virtual EngineStatus releaseAfterUpload(const QString& docid);
    // A tracked copy that is no longer there. Where its check-in was cut off after the copy left (as the
    // journal tells, CheckInStateMachine), the check-in ends now: the check-out released where still held,
    // the row gone.
    enum class RemovedCopy {
        Finished,
        // The server could not tell yet, or another run holds the check-in: ask again later.
        NotKnownYet,
        // No check-in of ours took the copy away.
        NotTheCheckIns,
    };
    virtual RemovedCopy finishCheckInOfRemovedCopy(const QString& docid, const QString& filePath);
    // A check-in that an earlier run left unfinished in the journal, taken up where no check-in of the copy
    // runs (the watcher's start and its later looks): the server holding the sent bytes, it is released and
    // settled; lacking them, the row waits as a pending check-in the user sees; not telling, a later look asks
    // again. Nothing is sent.
    enum class TakenUp {
        Finished,
        // The row shows the user what is left: a pending check-in, a later save, a failure.
        Waits,
        NotKnownYet,
        NotTheCheckIns,
    };
    virtual TakenUp takeUpUnfinishedCheckIn(const QString& docid, const QString& filePath);
    // Files in the folder that a removal cut off by its program's end left aside (GuardedRemoval): one whose
    // bytes the server holds goes to the Trash; one it lacks is put back at its path, or kept and told of.
    virtual void putAwayLeftovers(const QString& folder);
    // What a check-in that kept a copy saved again during it answers.
    static QString savedMeanwhileMessage();
    virtual StatusMessageResult replaceOriginal(const QString& docid, const QString& filePath,
                                                const QString& fileDescription, const QJsonObject& docProfile,
                                                const QString& action);
    virtual CheckInResult uploadAsNewDocument(const QString& docid, const QString& filePath,
                                                const QString& folderID, const QString& fileDescr,
                                                const QJsonObject& docProfile, Access_Level access);
    virtual NewVersionResult uploadDocumentAsNewVersion(const QString& docid, const QString& filePath,
                                                      const QJsonObject& docProfile, const QString& action,
                                                      Access_Level access);
    virtual AllowedResult isUnLockAllowed(const QString& docid, const QString& action);
    virtual StatusResult unlockDocument(const QString& docid, bool unlock, const QString& filePath,
                                        const QString& action);

    // ---- Checked-out query ----
    virtual CheckedOutRecord checkIfDocumentIsAlreadyCheckedOut(const QString& docid, const QString& action);

    // ---- Check-out, download and open ----
    // The server's copy into the checkout folder; an existing local file is
    // backed up by the REST client, never asked about. A check-out whose copy
    // could not be stored is released again, unless the user held it before.
    virtual OpenDocumentResult checkOutDocument(const QString& docid);
    // Removes from the checkout folder the temporaries of downloads whose
    // program ended before they were complete, ending first the check-out such
    // a download was for where no row tracks the document.
    void clearAbandonedDownloads();
    virtual OpenDocumentResult getDocument(const QString& docid, bool readOnly);
    // Gives back the check-out of a document that could not be opened (no
    // application opens its type): the server's check-out ends, and once it
    // has, the copy, its side file and its row go. A copy that changed since
    // its check-out keeps its check-out and its row: its edits are for a
    // check-in. A document without a row is only given back.
    virtual EngineStatus undoUnopenedCheckOut(const QString& docid, const QString& filePath, const QString& action);
    // Checks out and hands the file to the watcher.
    virtual OpenDocumentResult checkoutAndOpen(const QString& docid);
    virtual OpenDocumentResult downloadAndOpen(const QString& docid, bool readOnly);
    virtual DownloadedDocument downloadDocument(const QString& _documentID);
    // Where the REST client puts the document: its local name in the download directory.
    virtual QString getCheckedOutFilePath(const QString& documentID, const QString& filename, const QString& fileExt);
    // A writable local copy in the checkout folder; a read-only one is made
    // writable again and counts as none.
    virtual bool checkIfFileExistsLocally(const QString& documentID, const QString& filename, const QString& fileExt);
    // With a writable local copy, asks whether to replace it or open it.
    virtual OpenDocumentResult showchoicesIfFileExistsLocallyForCheckout(const QString& docid, const QString& filename,
                                                                        const QString& fileExt,
                                                                        const QString& operatorName,
                                                                        const QString& author);
    virtual OpenDocumentResult showchoicesIfFileExistsLocallyForDownload(const QString& docid, bool readOnly,
                                                                        const QString& filename,
                                                                        const QString& fileExt,
                                                                        const QString& operatorName,
                                                                        const QString& author);
    // Opens the file in its default application and tells the watcher.
    virtual OpenDocumentResult openFile(const QString& path);
    virtual UserTitleResult getLoggedInUser(const QString& action, const QString& docID, bool showNotification);
    virtual StatusResult lockCheckInDocument(const QString& docid);
    // The library of "<library>!<rest>", else empty.
    virtual QString getDatabase(const QString& _docID);
    // The document path among the integration application's launch arguments (the fifth), else empty.
    virtual QString getCheckOutDocumentPath(const QStringList& arguments);
    // The document's profile; a failed read is notified under the save-as-new-version action.
    virtual DocumentProfileResult GetDocumentProfile(const QString& docid);

    // ---- Result processing ----
    // Turns a server step's result into the row's status, a notification and,
    // for a missing sign-in, the sign-in window. A `substate` success writes nothing.
    virtual void apiResultProccessing(const QString& docid, ApiReturnState state, const QString& action,
                                      const QString& errorDescription, const QString& errorCode,
                                      bool showNotification, const QString& filename, bool substate);
    virtual void ResultProccessor(const QString& docid, const QString& action, bool conflict,
                                  const QString& errorDescription, const QString& errorCode, bool showNotification,
                                  const QString& filenameonly);
    virtual QString checkFailType(long long MapCode);
    virtual QString getMessageFromErrorMap(const QString& errorCode);
    virtual long long getMappingCodeFromErrorMap(const QString& errorCode, const QString& errorDescription);

    // ---- Records and names ----
    // "#<number>.v<version>", or empty for an id without three parts.
    virtual QString getFormattedDocid(const QString& docid);
    virtual QString getFileNameFromCacheData(const QString& docid);
    virtual QString constructActionWithFilename(const QString& docid, const QString& action);
    // Records a document just placed in the checkout folder; a recorded one stays as it is.
    // False when the store could not keep the record.
    virtual bool AddRecord(const QString& Docid, const QString& fullfilePath, const QString& authorName,
                           const QString& operatorName, const QString& action, bool status,
                           Access_Level accessPermision);
    // The name before the last "(" of the file name, else the whole file name.
    virtual QString getFileNameOnly(const QString& fullFilePath);
    // The file's name without the document's id: what comes before its last
    // "(", trimmed; the whole name when it has none.
    static QString fileNameOnly(const QString& fullFilePath);

    // ---- Save and sync, and new versions of a checked-out document ----
    // Puts the saved content over the server's copy while the document stays
    // checked out: true only when the server took it and the lock was taken again.
    virtual bool saveAndSync(const QString& docid, const QString& tempFilePath, const QString& originalFilePath,
                             const QString& fileDescription);
    virtual NewVersionResult uploadDocumentAsNewVersionAPI(const QString& docid, const QString& filePath,
                                                           bool deleteTempFile, const QString& fileDescr);
    virtual void logOut();
    // Files the local copy as a new version and checks that version out in its
    // place; the old copy, its side file and its row go once it is released.
    virtual CheckedOutNewVersion saveNewversionDocument(const QString& docid, const QString& filePath);

    // ---- Save as new document, PDF or version ----
    // `arguments` are the integration application's launch arguments: the
    // handed-over file at 2, the checked-out source document at 4.
    virtual SavedAsNewDocument saveAsNewDocOrPDFAction(const QStringList& arguments, const QString& uploadfilePath,
                                                       const QString& selected, const QString& folderID,
                                                       const QString& fileName, bool pdfAction,
                                                       const DocumentProfile& docprofile,
                                                       const QString& fileNameWithExtension);
    virtual SavedAsNewVersion saveNewVersionOrPDFVersion(const QString& _documentID, bool pdfAction,
                                                         const DocumentProfile& docprofile,
                                                         const QString& fileDescription,
                                                         const QString& originalFilePath,
                                                         const QString& tempfilePath);
    // A plain upload as a new document; a success is always notified, a failure only with `showNotification`.
    virtual SavedAsNewDocument uploadDocument(const QString& filePath, const QString& folderID,
                                              const QString& fileDescr, const QString& fileNameWithExtension,
                                              const DocumentProfile& docProfile, bool showNotification);

    // ---- Conflict resolution ----
    // The user's way out of a check-in that failed for good: the edits as a new
    // version, as a new document (into `folderid` when `uploadDocument`, else the
    // document's own folder), or thrown away.
    virtual ConflictResolutionResult resolveConflict(const QString& docid, const QString& filePath,
                                                     CheckInOptions checkinOption, const QString& folderid,
                                                     bool uploadDocument, const QString& fileDescr);
    virtual ConflictResolutionResult checkInDocForConflictResolution(const QString& docid, const QString& filePath,
                                                                     CheckInOptions checkinOption,
                                                                     const QString& folderID, bool uploadDocument,
                                                                     const QString& fileDescr);
    virtual FolderIDResult getFolderID(const QString& docid);

    // ---- E-mail and attachment filing ----
    // Each run starts with empty success and failure lists and signs out once,
    // after its last item. A file goes once the server took it; a refused one
    // stays where the mail client put it, for another run.
    virtual EmailFilingResult processTokensForSaveEML(const QStringList& tokens, const QString& selected,
                                                      const QString& folderID);
    // The Message-ID of the last "Message-ID:" header that follows a carriage return, else empty.
    virtual QString getMessageIDfromHeader(const QString& mailHeader);
    virtual bool fileEmail(const QString& selected, const QString& folderID, const QString& metaDatafileName,
                           const EmailMetaData& metaData);
    virtual AttachmentFilingResult processTokens(const QStringList& tokens, const QString& selected,
                                                 const QString& folderID, const DocumentProfile& docprofile);
    virtual FilesFilingResult processfiles(const QStringList& files, const QString& selected,
                                           const QString& folderID, const DocumentProfile& docprofile);
    virtual FiledAttachment fileAttachment(const QString& selected, const QString& folderID,
                                           const QString& attachmentFileName, const DocumentProfile& docprofile = {});
    // Signs out at its end; a failure is shown in a warning.
    virtual SavedAsNewVersion fileAttachmentasNewVersion(const QString& documentId, const QString& attachmentFileName,
                                                         const QString& fileDescr, const DocumentProfile& docprofile);

    // ---- Sending documents and links by mail ----
    // Each empties the export folder, downloads into it what the mail carries,
    // composes the mail unless the caller runs in a draft window, and signs out.
    virtual MailSendResult SendDocument(const QStringList& documentIDs, bool insertAttachmentAction,
                                        const QString& mailClient, bool draftWindow);
    virtual MailSendResult SendLink(const QStringList& documentIDs, const QString& servername,
                                    bool insertAttachmentAction, const QString& mailClient, bool draftWindow);
    virtual MailSendResult SendBoth(const QStringList& documentIDs, const QString& servername,
                                    bool insertAttachmentAction, const QString& mailClient, bool draftWindow);
    // False only when the export folder cannot be listed.
    virtual bool clearExportDir();
    // The integration application started from a mail draft window: its fourth launch argument is "Draft".
    virtual bool isDraftWindow(const QStringList& arguments);

private:
    enum class Replace { Allowed, Never };

    // The access level to record after a check-out or download: the query's,
    // or when that query failed, a new one's; "unknown" only when both failed.
    Access_Level accessToRecord(const QString& docid, const CheckedOutRecord& facts);
    // Releases the check-out a failed check-out left, only when the signed-in user holds it. Whether no
    // check-out of the user's is left.
    bool releaseOwnCheckOut(const QString& docid);
    // The answer to the choice alert over an existing local copy.
    OpenDocumentResult replaceOrOpenLocalCopy(const QString& docid, const QString& filename, const QString& fileExt,
                                              const QString& operatorName, const QString& author,
                                              const std::function<OpenDocumentResult()>& replace);
    OpenDocumentResult openLocalCopy(const QString& docid, const QString& filename, const QString& fileExt,
                                     const QString& operatorName, const QString& author);

    EngineStatus release(const QString& docid, const QString& filePath, const QString& fileDescription,
                         const QJsonObject& docProfile, Access_Level accessPermission, Replace replace);
    EngineStatus discardOrKeepReadOnlyCopy(const QString& docid, const QString& filePath);
    // A conflict: the server does not hold the document for the signed-in user.
    EngineStatus declareConflict(const QString& docid);
    // After an unlock that failed: the server answers, and holds no check-out of the document for the
    // signed-in user any more (the unlock went through and its answer was lost).
    bool releasedAllTheSame(const QString& docid);
    // The release where unlocking is refused and the local file may go over the server's.
    bool replaceWhereUnlockIsRefused(const QString& docid, const QString& filePath, const QString& fileDescription,
                                     const QJsonObject& docProfile, Access_Level accessPermission);
    // The check-in by putting the local copy over the server's file.
    EngineStatus checkInByReplacing(const QString& docid, const QString& filePath, const QJsonObject& docProfile);
    // `replaceOriginal` of content taken from `workingPath` into `uploadPath`.
    StatusMessageResult replaceOriginalFrom(const QString& docid, const QString& uploadPath,
                                            const QString& workingPath, const QString& fileDescription,
                                            const QJsonObject& docProfile, const QString& action);

    // ---- Settling a check-in: every road that sent a local copy ends here ----
    Settled settleCheckIn(const CheckInSettlement& settlement);
    // Keeps a copy that was saved again, its row marked as changed and the check-out taken again where it ended.
    Settled keepChangedCopy(const CheckInSettlement& settlement, bool released);
    // Whether the check-out a check-in ended is the user's again.
    bool takeCheckOutAgain(const QString& docid);
    // The check-in's answer for where its settlement ended.
    static EngineStatus checkInResult(Settled settled, const EngineStatus& finished,
                                      const EngineStatus& notReleased = {});
    // The content of the local copy taken for an upload; a failure is recorded on the row and told.
    std::optional<FileSnapshot> snapshotForUpload(const QString& docid, const QString& filePath, const QString& action);
    // Records what an upload sends before it goes (CheckInStateMachine): without the record a run cut off
    // before the reply could not tell a stored upload from a lost one, and would send the edits a second
    // time. So an upload that cannot be recorded does not go: `failure` says why, naming the disk.
    struct Journaled {
        bool ok = false;
        QString failure;
    };
    static Journaled journalUpload(const QString& docid, const FileIdentity& sent, const QString& uploadPath,
                                   CheckInStateMachine::Form form);
    // An upload that did not go because it could not be recorded: the failure on the row and told.
    EngineStatus notSent(const QString& docid, const QString& failure);
    // Records the new document the moment the reply names it; forgets the upload the server refused.
    static void journalNewDocument(const QString& docid, const CheckInResult& uploaded);
    // Forgets the record where the server's refusal shows it stored nothing.
    static void forgetRefusedUpload(const QString& docid, ApiReturnState state, const QString& errorCode);
    // Removes a file that is no tracked copy once the server holds its content, unless it changed since.
    void removeIfUnchanged(const QString& path, const std::optional<FileIdentity>& sent);

    // Whether the server's latest version of the document holds exactly the local file.
    enum class ServerCopy { Holds, Differs, Unknown };
    struct ServerComparison {
        ServerCopy answer = ServerCopy::Unknown;
        std::optional<FileIdentity> compared;  // the local file as it was compared, with Holds
        QString error;                         // why it is not known
    };
    ServerComparison compareWithServer(const QString& docid, const QString& filePath);
    // The comparison as the state machine's table takes it.
    static CheckInStateMachine::Answer answerOf(ServerCopy copy);
    // Whether the server's latest version holds the bytes a check-in's journal says it sent.
    ServerComparison compareSentWithServer(const QString& docid, const CheckInJournal::Entry& sent,
                                           const QString& extension);
    // The server's latest version downloaded into `folder` (Holds); Differs without a download where its size is not `size`.
    struct LatestDownload {
        ServerCopy answer = ServerCopy::Unknown;
        QString path;
        QString error;
    };
    LatestDownload downloadLatest(const QString& docid, std::int64_t size, const QString& extension,
                                  const QString& folder);

    // ---- Resuming a check-in that an earlier run left in the journal (CheckInStateMachine) ----
    enum class Road {
        // A check-in of the copy runs: what is still to send goes on it.
        CheckIn,
        // No check-in of the copy runs: nothing is sent.
        Unattended,
        // The copy is no longer at its path.
        RemovedCopy,
    };
    struct Resumed {
        enum class Outcome {
            // Nothing (left) to resume: the check-in goes on from the row.
            GoesOn,
            Finished,
            // A later save stays, its row marked.
            Kept,
            Waiting,
            // The row shows a failure: a refused release, an upload of unknown fate, a pending check-in.
            Told,
            NotTheCheckIns,
        };
        Outcome outcome = Outcome::GoesOn;
        EngineStatus status;
    };
    // Takes the journal's state up, with at most one question to the server, as the table says.
    Resumed resumeCheckIn(const QString& docid, const QString& filePath, Road road);
    // The row records that the server holds what was sent (or, for a damaged journal row, the local copy).
    bool markUploaded(const QString& docid, const QString& filePath, const CheckInJournal::Reading& reading,
                      const ServerComparison& compared);
    // `facts`: the check-out as the resumption found it, where it asked.
    Resumed releaseAndSettle(const QString& docid, const QString& filePath, const CheckInJournal::Entry& entry,
                             bool copyGone, Road road, std::optional<CheckedOutRecord> facts);
    static Resumed resumedBy(Settled settled, const EngineStatus& notReleased);
    Resumed waiting(const QString& docid, const QString& error);
    // A copy that a removal of the document, cut off, left aside: put away as the server's copy tells; false
    // when the server could not tell yet.
    bool putAwayLeftover(const QString& docid, const QString& path, const CheckInJournal::Entry* entry);
    // Whether the server's latest version holds the bytes of the file left aside.
    ServerCopy serverHoldsLeftover(const QString& docid, const QString& aside, const CheckInJournal::Entry* entry);
    // Where the server shows no check-out of the user's: a copy without an edit
    // since its check-out (a release whose answer was lost) and a check-in that
    // only missed its own end finish now, other edits are a conflict.
    EngineStatus finishOrDeclareConflict(const QString& docid, const QString& filePath);
    // A temporary failure: whether the server holds the edits is not known yet.
    EngineStatus notKnownYet(const QString& docid, const QString& error);

    void ifAutomationThenUpdateAutomationPlist(bool status, const QString& errorDescription,
                                               const QString& filePath, const QString& docid);
    // What an upload step writes for an automation run, after its line `running`.
    void writeAutomationResult(const QString& running, bool status, const QString& errorDescription,
                               const QString& filePath, const QString& docid);

    bool checkIfLMDChanged(const QString& docid, const QString& filePath);
    bool checkIfSizeChanged(const QString& docid, const QString& filePath);
    bool checkIfLMDorSizeChanged(const QString& docid, const QString& filePath);

    // ---- Save and sync, and saving as new ----
    // What became of the check-out of a document whose edits went elsewhere:
    // its local copy and row may go unless the release was refused or the
    // server could not tell.
    enum class SourceRelease { Released, NotHeld, Refused, Unknown };
    struct SourceReleaseResult {
        SourceRelease outcome = SourceRelease::Unknown;
        QString message;
    };
    // `covered`: the tracked copy as it stood when the sync took its content; none when it could not be read.
    EngineStatus saveAndSyncSuccess(const QString& docid, const QString& originalFilePath,
                                    const std::optional<FileIdentity>& covered);
    void showSaveAndSyncStatus(bool status, const QString& errorDescription, const QString& filename);
    void showUploadStatus(bool status, const QString& filePath, bool pdfAction);
    // Releases the document a new document was saved from; says whether its
    // local copy and row may go.
    SourceReleaseResult unlockAndCheckinPreviousDoc(bool status, const QString& sourceDocID);
    // After a new document was saved from a checked-out copy: the source released, the new document opened,
    // and the source's copy and the handed-over file removed when the copy is tracked.
    void finishNewDocumentFromSource(const QString& source, const QString& checkedOutPath,
                                     const std::optional<FileIdentity>& checkedOutSent, const QString& handedOver,
                                     const std::optional<FileIdentity>& handedOverSent, const QString& newDocID);
    // After a new version was saved from a checked-out copy: the old version released, the new one
    // opened, and both local files removed.
    SavedAsNewVersion replaceSourceByNewVersion(const QString& docid, const CheckedOutRecord& facts,
                                                const QString& newVersionDocID, const QString& originalFilePath,
                                                const std::optional<FileIdentity>& originalSent,
                                                const QString& tempfilePath, PersistentAction action);
    // The document whose checked-out copy lies at the path: its row, else its side file.
    QString sourceDocumentOf(const QString& checkedOutPath);
    // Releases a document whose edits went to the server elsewhere, only when
    // the query shows the signed-in user holding it.
    SourceReleaseResult releaseIfHeld(const QString& docid, const CheckedOutRecord& facts);
    static CheckInSettlement::Release sourceReleaseOutcome(SourceRelease release);
    static bool heldBySignedInUser(const CheckedOutRecord& facts);
    // Removes the copy of a released source with its side file, unless it
    // changed since `sent`; its row goes too unless the release was refused or unknown.
    void removeSourceCopy(const QString& docid, const QString& filePath, const std::optional<FileIdentity>& sent,
                          SourceRelease release);
    // A plain upload as a new document, with its notifications; the file stays.
    CheckInResult uploadDocumentFrom(const QString& uploadPath, const QString& folderID, const QString& fileDescr,
                                     const DocumentProfile& docProfile, bool showNotification);

    // ---- Conflict resolution ----
    // The uploading ways answer where their settlement ended once the upload went through.
    std::optional<Settled> conflictResolutionSaveAsNewVersion(const QString& docid, const QString& filePath,
                                                              bool& status, QString& newVersionDocID);
    std::optional<Settled> conflictResolutionSaveAsNewDocument(const QString& docid, const QString& folderid,
                                                               const QString& filePath, bool& status,
                                                               bool uploadDocument, const QString& fileDescr,
                                                               QString& newDocID);
    bool conflictResolutionIgnoreChanges(const QString& docid, const QString& filePath);
    // Unlocks only a check-out that a fresh query shows the signed-in user holding; true when it unlocked.
    bool conflictResolutionCheckedInSuccesfully(const QString& docid, const QString& filePath);
    // What a resolution cut off after its upload left on the server: Holds (with the copy as it was sent, and the
    // new document its reply named), Unknown (nothing goes, the failure is told), else Differs (the upload goes).
    struct EarlierUpload {
        ServerCopy answer = ServerCopy::Differs;
        FileIdentity sent{};
        QString newDocument;
    };
    EarlierUpload earlierResolutionUpload(const QString& docid, const QString& filePath, bool asNewDocument);
    // The end of a resolution as a new document that an earlier run made; none where it made none.
    std::optional<Settled> resumeResolutionAsNewDocument(const QString& docid, const QString& filePath, bool& status,
                                                         QString& newDocID);
    // The end of a resolution that sent the local copy: the check-out released where held, the copy and row gone.
    Settled settleResolution(const QString& docid, const QString& filePath, const FileIdentity& sent);

    // ---- E-mail and attachment filing ----
    void startFilingRun();
    void notifyFiled(const QString& what);

    CorvaneRestApiServices m_corvaneRestAPI;
    Automation m_automation;

    // ---- Open-document decision ----
    // What opening a server document means: its local copy, a check-out, a
    // read-only copy, or a stop with a message. Where the answer is not clear
    // the user is asked; an automation run answers from its input plist.
public:
    virtual OpenDecisionResult executeOpenDocumentAction(const QString& documentId, const QString& action);
    virtual OpenDecisionResult checkoutDocumentAfterEditClick(const QString& documentId);
    virtual CorvaneRestApiServices::IsLatestVersionResult checkIfIsLatestVersion(const QString& docid);
    // Exactly the signed-in user's id, letter case included; an empty holder is nobody.
    virtual bool CheckifDocumentIsCheckedoutBySameUser(const QJsonObject& docProfile);
    virtual OpenDecisionResult executeOpenDocumentActionWhenDocIsAlreadyCheckedOut(const QString& documentId,
                                                                                   const CheckedOutRecord& checkedOut);
    virtual OpenDecisionResult executeOpenDocumentActionWhenDocIsNotCheckedOut(const QString& documentId,
                                                                               const CheckedOutRecord& checkedOut);
    virtual OpenDecisionResult executeOpenDocAccordingToAccessPermission(const QString& documentId,
                                                                         const CheckedOutRecord& checkedOut);
    virtual OpenDecisionResult ifAccessPermissionIsReadOnly(const QString& documentId,
                                                            const CheckedOutRecord& checkedOut);
    virtual OpenDecisionResult executeOpenDocAccordingIfNewerVersionExists(const QString& documentId,
                                                                           const CheckedOutRecord& checkedOut);
    virtual OpenDecisionResult ifDocIsCheckedoutByOtherUser(const QString& documentId,
                                                            const CheckedOutRecord& checkedOut);
    virtual OpenDecisionResult declaredAsRecordDownloadAsReadOnly(const QString& documentId);

private:
    OpenDecisionResult executeOpenDocForLatestVersion(const QString& documentId);
    // Announces the open of the local copy to the other programs, then opens it.
    OpenDocumentResult announceAndOpen(const QString& docid, const QString& path, const QString& operatorName,
                                       const QString& author);
    // Server names make the file name, so a copy counts only where the REST
    // client writes: directly in the checkout folder, also after links are followed.
    static bool isInCheckoutFolder(const QString& path);
    // The input plist of an automation run, as a question reads it.
    std::optional<QVariantMap> automationAnswers();
};
