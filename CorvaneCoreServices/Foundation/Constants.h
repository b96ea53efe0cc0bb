/*
 * Gathers the texts, identifiers, limits and enumerations that the suite shares behind one class
 * of static members. The texts come from macro lists: each list is expanded with a small macro
 * that turns its rows into functions, and Constants.cpp expands the localised list a second time
 * for the function bodies. The enumerations are declared in the class, and the RawValueTable
 * specialisations after it pair their enumerators with a text or a number. The file-type filters
 * are the part with a required order: the dictionary has to be filled before a lookup can find an
 * extension.
 */
#pragma once

#include "Foundation/RawValue.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The texts that people read. Each localised text is translated once per
// process, on its first read, with the English text as the key.
#define CORVANE_LOCALIZED_TEXTS(X) \
    X(CorvaneTitle, "Corvane Vell") \
    X(CorvaneUninstallTitle, "Corvane Uninstall") \
    X(downloadFailedTitle, "Download failed") \
    X(YesButtonCaption, "Yes") \
    X(NoButtonCaption, "No") \
    X(CancelButtonCaption, "Cancel") \
    X(OKButtonCaption, "OK") \
    X(ResolveButtonCaption, "Resolve") \
    X(RetryButtonCaption, "Retry") \
    X(CloseButtonCaption, "Close") \
    X(closeCurrentView, "Close current view") \
    X(Save, "Save") \
    X(PrintDoc, "Print") \
    X(newDocumentButton, "NewDocument") \
    X(newVersionButton, "NewVersion") \
    X(OpenVell, "openvell") \
    X(InitializeApplication, "Initializing application...") \
    X(OpenDocument, "Opening document...") \
    X(EditDocument, "Opening document...") \
    X(SaveDocument, "Saving document...") \
    X(SaveAsNewVersion, "Saving as new version...") \
    X(SaveAsPDF, "Saving document as PDF...") \
    X(SaveAndSync, "Save and sync changes...") \
    X(UploadDocument, "Upload file...") \
    X(UploadDocuments, "Upload files...") \
    X(SaveAttachments, "Saving attachments...") \
    X(SelectandSaveAttachments, "Selecting and Saving attachments...") \
    X(CheckOutDocument, "Checking out a document...") \
    X(CheckInDocument, "Checking in a document...") \
    X(SendLink, "Sending link...") \
    X(SendDocument, "Sending document...") \
    X(SendBoth, "Sending link and document...") \
    X(ReplyTo, "Replying to message...") \
    X(ReplyAll, "Replying to all...") \
    X(Forward, "Forwarding message...") \
    X(Printing, "Printing Document...") \
    X(OpenEML, "Opening message...") \
    X(DownloadDocuments, "Downloading Document...") \
    X(ChooseFile, "Choose a File to Upload") \
    X(ChooseLocation, "Choose a Location") \
    X(ChooseLocationToUpload, "Choose a Location to Upload") \
    X(CheckInSuccess, "Successfully checked in") \
    X(SuccessfullySaved, "Successfully saved") \
    X(SuccessfullySavedAsNewDocument, "Successfully saved as new document") \
    X(SuccessfullySavedAsNewVersion, "Successfully saved as new Version") \
    X(SuccessfullySavedEmail, "Successfully saved email(s)") \
    X(SuccessfullySavedAttachment, "Successfully saved attachment(s)") \
    X(Emails, "email(s)") \
    X(Attachments, "attachment(s)") \
    X(CheckInFailureMessage, "Checkin failed") \
    X(CheckInFailureTemporarilyMessage, "Checkin failed temporarily") \
    X(QueuedMessage, "Queued") \
    X(FiledToCorvaneVell, "Filed to Corvane") \
    X(NetworkConnectionError, "Network offline") \
    X(NetworkAvailable, "Network available") \
    X(NetworkConnectionErrorDetailedErrorMessage, "You need to be connected to the internet to use Corvane Vell for Mac.") \
    X(NetworkAvailableDetailedMessage, "Corvane Vell for Mac is enabled now.") \
    X(ServerConnectionURLFailure, "Cannot connect to server. Please check the server URL in Preferences and try again.") \
    X(RetryMessage, "Please check your server configuration and try again.") \
    X(loginTimeOutErrorMessage, "Login timeout expired.\n\nUnable to complete login process due to delay in prelogin response.The timeout period elapsed prior to completion of the operation.") \
    X(LoginFailed, "Login failed. Sorry, unable to login.") \
    X(Authenticationfailure, "Authentication failure") \
    X(FailedToNegotiateAPIVersion, "Failed to negotiate an api version.") \
    X(NotFoundError, "Error 404 - Page not found. The requested resource was not found on this server.") \
    X(GoogleChromeBrowserNotFound, "Google Chrome not found on your Mac. You need to download and install it if you want to authenticate Corvane Vell Desktop for Mac using Google Chrome Browser") \
    X(RESTAPIFAILURE, "REST API request failed") \
    X(AutoUpdateErrorMessage, "To enable the auto-updates feature, ensure that you provide a URL in the configuration file.") \
    X(NoInternetConnection, "No Internet Connection...") \
    X(WebViewNoInternetConnection, "No Internet Connection.") \
    X(ComputerOffline, "Your computer is currently offline. Check your network settings.") \
    X(unknownError, "Unknown Error") \
    X(DocumentNotFoundError, "Document not found or you do not have permission to perform the action.") \
    X(ParentFolderMissing, "Destination folder not found or you do not have permission to perform the action.") \
    X(NoRoleForImporting, "No permission to import/create content") \
    X(AccessRestricted, "Access restricted!") \
    X(NewVersionExistsMessage, "A newer version of the document exists.") \
    X(OpenLatestVersionQuestion, "Do you want to open the latest version?") \
    X(BaseVerMissing, "Base version of the document does not exists") \
    X(DocumentInUseWarningMessage, "Document is already in use. Please select another document as base version.") \
    X(DeclaredAsRecordSaveAndSyncFailed, "Save and Sync cannot be performed as the document is declared as a record.") \
    X(SaveAndSyncWarningMessage, "The Save and Sync option is applicable only for documents checked out and modified from Corvane Vell folders.") \
    X(SaveAndSyncWarning, "Save and Sync is available only for Corvane Vell documents.") \
    X(SaveAsNewVersionWarning, "Save As New Version PDF is available only for Corvane Vell documents. Do you want to Save As New PDF?") \
    X(SaveandSyncReadOnlyWarning, "The Save and Sync option is not available for read-only documents.") \
    X(SaveAsNewVersionReadOnlyWarning, "The Save As New Version option is not available for read-only documents.") \
    X(fileDeleted, "This file cannot be saved to Corvane Vell as it is deleted.") \
    X(UnsupportedDoc, "Error Printing - Unsupported document type : ") \
    X(UnsupportedDocWarning, "There was a problem processing the document.") \
    X(unableToOpenMSG, "Unable to Open .msg file in Apple Mail or Microsoft Outlook for Mac. \n\nMSG files are generated by PC version of Microsoft Outlook. Apple Mail or Microsoft Outlook for Mac doesn't recognize MSG files. Hence this action is not supported on Mac desktop client.") \
    X(failedToDownload, "The download was unable to complete. Please try again.") \
    X(AnotherInstanceWarning, " is already running. Ignoring current action.") \
    X(failedtoLaunchApp, "Authorization Error - Unable to launch application") \
    X(MojaveAuthorisationerror, "source app is not authorised to send events to target app -1743 Error returned") \
    X(MultiUserSessionWarning, "Uninstallation failed. Uninstalling may cause other users logged into this computer to lose unsaved changes. To avoid losing unsaved changes, log out all users before uninstalling.") \
    X(AcrobatRunningWarning, "Unable to uninstall Corvane Vell Desktop for Mac!\n\nTo perform a clean uninstallation, close Adobe Acrobat Reader DC that is currently open and running, and try uninstalling again.") \
    X(invalidFolderID, "Invalid FolderID") \
    X(invalidSelectedFiles, "Invalid selectedFiles") \
    X(invalidButtonAction, "Invalid ButtonAction") \
    X(invalidSameDestination, "Invalid SameDestination") \
    X(invalidDocumentID, "Invalid DocumentID")

// Texts that stay the same in every language.
#define CORVANE_FIXED_TEXTS(X) \
    X(CorvaneAgentAppTitle, "Corvane Agent") \
    X(CorvaneWatcherAppTitle, "Corvane Watcher") \
    X(CorvaneApplicationIntegrationAppTitle, "Corvane Application Integration") \
    X(MicrosoftWord, "Microsoft Word") \
    X(MicrosoftExcel, "Microsoft Excel") \
    X(MicrosoftPowerPoint, "Microsoft PowerPoint") \
    X(loginTimeOutErrorNotification, "Unable to complete login process due to delay in prelogin response.") \
    X(failedToGetCustomerID, "Your session token has expired or is no longer active.")

// Identifiers, addresses and formats.
#define CORVANE_IDENTIFIERS(X) \
    X(FirmID, "CORV") \
    X(AttachmentNameForEmailFiling, "attachmentName") \
    X(DocumentIDForEmailFiling, "DocumentID") \
    X(HTTPS, "https://") \
    X(HTTP, "http://") \
    X(ChromeBrowserCallback, "http://127.0.0.1:17871/callback") \
    X(AttachmentFilenameFormat, "{cvProfileDescription}({cvProfileDocNum}.{cvProfileVersion}).{cvProfileExtension}") \
    X(CustomFontName, "Calibri") \
    X(CustomFontSize, "11") \
    X(CustomAlignment, "Left") \
    X(CustomFormat, "docname:docnum.version")

// The shared read-only values of the suite.
class Constants {
public:
// The list is expanded here for declarations and in Constants.cpp for definitions, so a row added
// to it gives both and the two cannot drift apart. These functions return a reference to a stored
// string, whereas the fixed texts below return a QString by value, built from a literal.
#define CORVANE_DECLARE_LOCALIZED(name, english) static const QString& name();
    // A row's first part becomes a function name and must be unique in the class, but its English
    // text may repeat. OpenDocument() and EditDocument() both use "Opening document..." and so
    // share one translation key.
    CORVANE_LOCALIZED_TEXTS(CORVANE_DECLARE_LOCALIZED)
#undef CORVANE_DECLARE_LOCALIZED
#define CORVANE_DEFINE_FIXED(name, text) \
    static QString name() { return QStringLiteral(text); }
    CORVANE_FIXED_TEXTS(CORVANE_DEFINE_FIXED)
    CORVANE_IDENTIFIERS(CORVANE_DEFINE_FIXED)
#undef CORVANE_DEFINE_FIXED

    // "Cannot connect to '<server>' server. ...", naming the server configured
    // at the moment of the read.
    static QString ServerConnectionError();

    // The suite's cache folder, ending with "/", as the session state gives it
    // at the first read after it has been installed (empty before).
    static QString cacheFilePath();
    // Forgets the folder taken, so the next read takes it afresh, as in a new
    // process. A test program that runs many cases in one process, each with
    // its own home, calls it between cases.
    static void forgetCacheFilePath();

    // Bare extensions without a dot; a caller holding ".docx" has to drop the dot before it
    // compares.
    static const QStringList& supportedOfficeTypes();

    // Intervals are in seconds.
    static constexpr double PollingInterval = 0.5;
    // Three minutes, which is 360 times PollingInterval.
    static constexpr double RetryPollingInterval = 180.0;
    static constexpr double TimeOutInterval = 40.0;
    // Two minutes, a minute less than the two retry intervals of 180 seconds.
    static constexpr double NetworkErrorNotificationInterval = 120.0;
    // Has the same value as MaximumRetryAttempts but is a separate constant, so changing one
    // leaves the other at 30.
    static constexpr int MaxRetryCount = 30;
    static constexpr int MaximumRetryAttempts = 30;
    // Thirty waits of this length, one for each of MaximumRetryAttempts, come to 5400 seconds, or
    // an hour and a half.
    static constexpr double IntervalBetweenRetryAttempts = 180.0;
    // Five minutes, against the 40 seconds of TimeOutInterval.
    static constexpr double LoginTimeOutInterval = 300.0;
    // Twelve hours: 43200 / 3600 = 12.
    static constexpr double SchedulerInterval = 43200.0;
    static constexpr double TraceEventListeningInterval = 20.0;
    static constexpr double SystemProflerTimeOut = 1.0;
    // One day, or two SchedulerInterval periods. It is an int while the other intervals are
    // double, so dividing it by another int drops the fraction.
    static constexpr int UpdateCheckInterval = 86400;
    // filenameLength below is also 50 but is not derived from this value, so a change to one does
    // not reach the other.
    static constexpr int filenameLimit = 50;
    // Two less than filenameLimit, written as a number of its own, so it does not follow when that
    // limit changes.
    static constexpr int resolveConflictFileNameLimit = 48;
    static constexpr int checkInDocumentsFileNameLimit = 20;
    static constexpr int filenameLength = 50;
    static constexpr int MaxLength = 253;
    // Lies outside the 4000 to 4004 range of ErrorAndConflictCode, as does
    // noRecordFoundMappingCode, so a plain integer can be told apart from those codes.
    static constexpr int DefaultErrorCode = 3000;
    static constexpr int noRecordFoundMappingCode = 3024;
    static constexpr bool DefaultMarking = true;

    // Results of document operations, returned as messages.
    enum class MethodOutput {
        // The enumerators have no numbers of their own; what they carry is the text in
        // RawValueTable<MethodOutput> below. A new enumerator needs a row there to have a message.
        // Since the implicit numbers follow the order here, inserting one in the middle shifts
        // those after it.
        unknownError, docNotFound, readonlyDownloadNo, openDocumentFailed, printDocumentFailed,
        printDocumentWarning, printFailedasAppNotInstalled, failedToEdit, unableToSync, invalidInputParameters,
        checkInOptionIsNull, userCancelled, success, invalidAccessType, operationFailedFileDoesNotExist,
        checkinConflict, LmdorSizeChange, lockFailed, NoAccess, uploadfailed, filePathEmpty,
        failedToDataFromCacheDB, checkoutDocumentFailed, checkinDocumentFailed, OperationNotPermitted,
    };
    // The enumeration has to be scoped: unknownError is also an enumerator of MethodOutput and the
    // name of a text function of this class, and unscoped enumerators would collide with both. The
    // long long base fixes the width of the codes.
    enum class ErrorAndConflictCode : long long {
        unknownError = 4000, ValidationFailed = 4001, DocumentNotCheckedOut = 4002, ResolveConflictFail = 4003,
        NotConnectedToInternet = 4004,
    };
    // The values are three separate choices and not bits to combine: 0 | 1 gives 1, which is
    // NewVersion and not NewDocumentAndNewVersion.
    enum class ResolveConflictOption : long long { NewDocument = 0, NewVersion = 1, NewDocumentAndNewVersion = 2 };
    // Keys of one entry of the error-code map.
    enum class ErrorMapAttributes { mappingcode, errorcode, resolveoptions, notificationmessage };
    // The enumerators do not always match their texts, so the way to a text is
    // RawValueTable<AutomationAction> below and not the name: MultiDownload, for one, stands for
    // "MultiDocDownload".
    enum class AutomationAction {
        download, openDocument, uploadDocument, retry, resolveConflict, prefrenceSetting, sendLink, sendDocument,
        sendBoth, reply, replyAll, forward, CheckoutLatestVersion, DownloadReadOnly, MultiDownload, Print,
        CheckOut, CheckIn, Authentication, InsertHyperLink,
    };
    // Both enumerators have shorter, lower-case texts in their table below.
    enum class AdobeJSMenu { saveAndsync_menuAction, saveasnewversion_menuaction };
    enum class Activity { PrintActivity };
    // Holds a number where Activity holds a text: PrintActivityCode is 10, PrintActivity is
    // "print".
    enum class ActivityCode : long long { PrintActivityCode = 10 };
    enum class ErrorCode { inavlidToken };

    // One entry of the file-type filter table.
    struct Extentions {
        // Equals the key under which CreateDefaultFilterTypeAndIndexDictionary() stores the entry,
        // for example ".pdf" with its dot, or "Default".
        QString extensionName;
        // Either a single entry such as "PDF Files(*.pdf)@11|ACROBAT" or, under "Default", all the
        // table's entries joined by "$".
        QString filterType;
        // Counts from 1 in table order, the same number that follows the "@" in filterType. The
        // value 0 is left for "Default" and for entries without a place in the table.
        int index = 0;

        // Compares all three members, so entries for the same extension differ as soon as their
        // index does. Comparing two whole dictionaries with == relies on it as well.
        bool operator==(const Extentions&) const = default;
    };

    // Keyed by the extension with its leading dot in lower case, or "Default".
    // Empty until CreateDefaultFilterTypeAndIndexDictionary() fills it.
    static QHash<QString, Extentions> ExtentionsDictionary();
    // Replaces the whole dictionary, "Default" included. After an empty one is set, filter texts
    // still fall back to the built-in list, but each index reads as 0.
    static void setExtentionsDictionary(const QHash<QString, Extentions>& dictionary);
    // Adds the built-in entries to what is already there, so it can be called again after
    // setExtentionsDictionary(): built-in keys get their own values back and foreign keys stay.
    static void CreateDefaultFilterTypeAndIndexDictionary();

    // The filter entry of an extension; for any other text the whole filter text.
    static QString getDefaultTypeFiltersFromConstants(const QString& fileExtension);
    // The index of an extension's filter entry; 0 for any other text.
    static int getdefaultFilterIndexFromConstants(const QString& fileExtension);
};

// An explicit specialisation belongs at namespace scope and must be declared before anything uses
// the table, which is why these follow the class directly in the header. The using enum line lets
// the rows name the enumerators without a prefix.
template <> struct RawValueTable<Constants::MethodOutput> {
    using enum Constants::MethodOutput;
    // Each enumerator has one row. Some texts are fragments to be joined with a name: "Unable to
    // print file as " ends with a space for what follows, and " is unavailable. Install it and try
    // again." begins with one for what goes before. Trimming those spaces would run the words
    // together. The texts are plain literals and do not pass through localized().
    static constexpr auto entries = std::to_array<TextEntry<Constants::MethodOutput>>({
        {unknownError, u"Unknown error"},
        {docNotFound, u"The document could not be found."},
        {readonlyDownloadNo, u"User does not want to open the document as readonly."},
        {openDocumentFailed, u"Unable to open the document."},
        {printDocumentFailed, u"Unable to print file as "},
        {printDocumentWarning, u" is unavailable. Install it and try again."},
        {printFailedasAppNotInstalled, u"Unable to print document using the expected application "},
        {failedToEdit, u"Failed to edit."},
        {unableToSync, u"Unable to sync changes due to conflicts."},
        {invalidInputParameters, u"Invalid input parameters."},
        {checkInOptionIsNull, u"CheckIn option is null."},
        {userCancelled, u"User cancelled"},
        {success, u"Success"},
        {invalidAccessType, u"Invalid access type."},
        {operationFailedFileDoesNotExist, u"File doesn't exist in checkout folder."},
        {checkinConflict, u"Unable to check in due to conflicts."},
        {LmdorSizeChange, u"Last modified date or size changed."},
        {lockFailed, u"Failed to lock document."},
        {NoAccess, u"Access Denied"},
        {uploadfailed, u"Upload failed"},
        {filePathEmpty, u"File path is empty"},
        {failedToDataFromCacheDB, u"Failed to fetch data from cache db"},
        {checkoutDocumentFailed, u"Unable to check out the document."},
        {checkinDocumentFailed, u"Unable to check in the document."},
        {OperationNotPermitted, u"As per admin policies, you cannot access this type of documents."}});
};

// unknownError occurs here and in MethodOutput; the two do not clash because each using enum is
// confined to its own specialisation.
template <> struct RawValueTable<Constants::ErrorAndConflictCode> {
    using enum Constants::ErrorAndConflictCode;
    // The numbers repeat those given in the enumeration, and the compiler does not compare the
    // two, so a changed code has to be changed in both places.
    static constexpr auto entries = std::to_array<IntegerEntry<Constants::ErrorAndConflictCode>>({
        {unknownError, 4000}, {ValidationFailed, 4001}, {DocumentNotCheckedOut, 4002},
        {ResolveConflictFail, 4003}, {NotConnectedToInternet, 4004}});
};

template <> struct RawValueTable<Constants::ResolveConflictOption> {
    using enum Constants::ResolveConflictOption;
    // As with the error codes, 0, 1 and 2 must stay equal to the values in the enumeration.
    static constexpr auto entries = std::to_array<IntegerEntry<Constants::ResolveConflictOption>>({
        {NewDocument, 0}, {NewVersion, 1}, {NewDocumentAndNewVersion, 2}});
};

template <> struct RawValueTable<Constants::ErrorMapAttributes> {
    using enum Constants::ErrorMapAttributes;
    // These texts are the keys of the map, so their spaces and capitals count: "HTTP error code"
    // is not found under "errorcode".
    static constexpr auto entries = std::to_array<TextEntry<Constants::ErrorMapAttributes>>({
        {mappingcode, u"Mapping code"}, {errorcode, u"HTTP error code"}, {resolveoptions, u"Resolve options"},
        {notificationmessage, u"Notification message"}});
};

// Translates between an action and its text. Both sides have to be kept unique, since a text found
// in two rows could not be traced back to one action.
template <> struct RawValueTable<Constants::AutomationAction> {
    using enum Constants::AutomationAction;
    // The capitals follow no single rule: "openDocument" and "sendLink" start small, while
    // "Download" and "Retry" do not. Some wording differs as well, as in uploadDocument with
    // "UploadDocuments" and InsertHyperLink with "InsertLink". An exact comparison therefore needs
    // the text from this table.
    static constexpr auto entries = std::to_array<TextEntry<Constants::AutomationAction>>({
        {download, u"Download"}, {openDocument, u"openDocument"}, {uploadDocument, u"UploadDocuments"},
        {retry, u"Retry"}, {resolveConflict, u"ResolveConflict"}, {prefrenceSetting, u"PrefrenceSetting"},
        {sendLink, u"sendLink"}, {sendDocument, u"sendDocument"}, {sendBoth, u"sendBoth"}, {reply, u"reply"},
        {replyAll, u"replyAll"}, {forward, u"forward"}, {CheckoutLatestVersion, u"CheckoutLatestVersion"},
        {DownloadReadOnly, u"DownloadReadOnly"}, {MultiDownload, u"MultiDocDownload"}, {Print, u"Print"},
        {CheckOut, u"CheckOut"}, {CheckIn, u"CheckIn"}, {Authentication, u"Authentication"},
        {InsertHyperLink, u"InsertLink"}});
};

template <> struct RawValueTable<Constants::AdobeJSMenu> {
    using enum Constants::AdobeJSMenu;
    // The second text has no "as" although the enumerator has: saveasnewversion_menuaction pairs
    // with "savenewversion".
    static constexpr auto entries = std::to_array<TextEntry<Constants::AdobeJSMenu>>({
        {saveAndsync_menuAction, u"saveandsync"}, {saveasnewversion_menuaction, u"savenewversion"}});
};

// The single row still goes through to_array, so this table has the same form as the longer ones.
template <> struct RawValueTable<Constants::Activity> {
    using enum Constants::Activity;
    static constexpr auto entries = std::to_array<TextEntry<Constants::Activity>>({{PrintActivity, u"print"}});
};

template <> struct RawValueTable<Constants::ActivityCode> {
    using enum Constants::ActivityCode;
    // The outer braces are the array and the inner ones its only row; a further row goes beside it
    // inside the outer pair. The 10 repeats the value in the enumeration.
    static constexpr auto entries = std::to_array<IntegerEntry<Constants::ActivityCode>>({{PrintActivityCode, 10}});
};

template <> struct RawValueTable<Constants::ErrorCode> {
    using enum Constants::ErrorCode;
    // An identifier in capitals with underscores, to be matched as it stands, unlike the sentences
    // of MethodOutput that are written for people.
    static constexpr auto entries = std::to_array<TextEntry<Constants::ErrorCode>>({{inavlidToken, u"INVALID_CSRF_TOKEN"}});
};
