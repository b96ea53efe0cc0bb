#pragma once

#include "Commands/CommandProtocol.h"
#include "Engine/CheckInAndCheckOutManager.h"
#include "Foundation/Enumerations.h"
#include "Session/Global.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class CorvaneRestApiServices;
class SessionProtocol;

// The helper that the application's delegate and each of its windows own, one
// each, with an engine of its own: it reads the launch context and carries out
// what more than one of them needs. Used on the main thread.
class Common {
public:
    struct CVLInputParameters {
        QString commandType;
        QString inputQuery;
    };

    // What a mail, reply or open action reports.
    struct ActionResult {
        bool status = false;
        QString message;
        QString errorDescription;
        bool operator==(const ActionResult&) const = default;
    };

    struct EMLDownload {
        QString emlFilePath;
        bool status = false;
        QString message;
        QString errorDescription;
    };

    // One entry per document handled, in the order of the ids.
    struct PrintResult {
        QList<bool> state;
        QStringList docId;
        QStringList err;
        bool operator==(const PrintResult&) const = default;
    };

    // `args` are the launch arguments as the launch hands them over, entry 0
    // the program path.
    Common(std::int32_t argc, std::optional<QStringList> args);
    Common(std::int32_t argc, std::optional<QStringList> args, SessionProtocol& session);
    Common(const Common&) = delete;
    Common& operator=(const Common&) = delete;

    // A fresh random number for each user notification.
    static std::uint32_t notificationIdentifers();

    void initialize(std::int32_t argc, std::optional<QStringList> args, SessionProtocol& session);
    // Afterwards every launch-context answer is that of a launch without arguments.
    void clear();

    // ---- Launch context: every rule answers its neutral value when an entry is missing ----
    bool isDraftWindow() const;
    bool isPDFAction() const;
    ApplicationType getApptypePDF() const;
    QString getProcessName() const;
    QString getActionName() const;
    // Entry 2 of a launch with five entries or more.
    QString getCheckOutDocumentPath() const;
    Mode getMode() const;
    // The launch query parameters; empty when there are none.
    QMap<QString, QString> getOutputParameters() const;
    ApplicationType getActiveApplication() const;
    CVLInputParameters getCVLInputParameters() const;

    // ---- Automation consent ----
    bool checkAuthforApp(const QString& processName) const;
    static QString getBundleId(const QString& processName);
    bool getAuthStatus(const QString& bundle) const;
    bool askForAuthorization(const QString& bundle) const;
    // Hands the calling application a cancel through the close-document
    // script; whether the script ran and ended without error.
    bool showAlert(const QString& processName, const QString& actionName) const;

    // ---- Temporary copies and files ----
    // The path of a copy in the user's private folder, the empty text when
    // nothing was copied, or "fileAccessError" when the file system refused
    // access and the user was shown the folder-permission prompt.
    QString createTemporaryCopy(const QString& uploadfileName) const;
    // The path to print from: the path itself, since no application here
    // needs a copy; the empty text for a path without a folder.
    QString createTemporaryCopyforprinting(const QString& uploadfileName, const QString& docType) const;
    // True when no file is left at the path.
    bool deleteFile(const QString& filePath) const;
    std::uint64_t getFileSize(const QString& filePath) const;
    // Empties "export" of the checkout folder and keeps the folder; false when it cannot be listed.
    bool clearExportDir() const;

    // ---- Sign-in: the session token, the empty text when there is none ----
    // Shows no window.
    QString LoginWithoutUI(CorvaneRestApiServices& corvaneRestApi) const;
    // May show the sign-in window; `response` is written only by a window or a refused sign-in.
    QString Login(CorvaneRestApiServices& corvaneRestApi, Global::ModalResponse& response) const;

    // ---- Save and sync: the saved file (entry 2) over the server's copy of the checked-out original (entry 3) ----
    void saveAndSync();
    // True when the engine synced; only then does the saved file go (its side file stays).
    bool syncDocument(const QString& SyncfileName, const QString& originalFilePath);

    // ---- Mail: the status is false when no id was given or any file could not be fetched ----
    ActionResult SendDocument(const QStringList& documentIDs, bool insertAttachmentAction,
                              const QString& mailClient) const;
    ActionResult SendLink(const QStringList& documentIDs, const QString& servername, bool insertAttachmentAction,
                          const QString& mailClient) const;
    ActionResult SendBoth(const QStringList& documentIDs, const QString& servername, bool insertAttachmentAction,
                          const QString& mailClient) const;

    // ---- Filed e-mails: the download's outcome, and a failure when the mail client was not given the message ----
    ActionResult ReplyTo(const QStringList& documentIDs) const;
    ActionResult ReplyAll(const QStringList& documentIDs) const;
    ActionResult Forward(const QStringList& documentIDs) const;
    ActionResult openEML(const QStringList& documentIDs) const;
    // Fetches the message into the export folder as "<name>.eml" (an ".msg" keeps its name).
    EMLDownload downloadEML(const QStringList& documentIDs) const;
    // Runs the response script of the default mail client; whether it answered "true".
    bool openMailClient(const QString& emlFilePath, const QString& responseAction) const;

    // ---- Printing ----
    PrintResult printDocument(const QStringList& documentIDs) const;
    // The name under which the desktop application of the type is shown.
    static QString getAppName(ApplicationType docType);

    // ---- Document commands ----
    CommandResult downloadDocuments(const QStringList& docIDs) const;
    CommandResult checkOutDocument(const QStringList& docIDs) const;
    CommandResult checkInDocument(const QStringList& docIDs) const;
    // Inserts the document's link into the calling application's document.
    void executeHyperlink(const QString& cvlDescr, const QString& docID, const QString& vers, const QString& cvlentry,
                          const QString& docName) const;

    // ---- Links and link files ----
    // What a link or a link file came to, for the start-up code.
    struct CVLResult {
        bool status = false;
        // The link's normalised verb; empty for a link file and a link that does not parse.
        QString verb;
        ResultType type = ResultType::None;
        QString message;

        bool operator==(const CVLResult&) const = default;
    };
    // Carries out a "cvl:" link, or with `dlkFile` opens the document id that a
    // link file named. A link that is none of ours (ids of another shape
    // included), or names too many documents, is refused with one notice. A
    // check-in, an action on several documents and a link naming a server other
    // than the configured one act only when the user says so.
    CVLResult processCVLLink(const QString& cvldlkLink, bool dlkFile);
    // The one notice of a link refused before it acted, and its result.
    static CVLResult refuseLink(const QString& message);
    // The notice of a link's document that could not be opened.
    static void notifyUnableToOpen();
    // Checks the document out and opens it.
    OpenDecisionResult GetDocument(const QString& documentID);
    void showDetailedNotificationAlert(bool success, const QString& subtitle, const QString& msg = {}) const;
    // Opens the document of a ".dlk" file (a path or a file URL), or the web
    // address it carries instead.
    CVLResult processDLKFile(const QString& dlkFilename);
    // Whether the signed-in server has a library of that name, in any letter case.
    bool IsValidDatabase(const QString& dlkDbName) const;

    CheckInAndCheckOutManager cicom;

private:
    QString signIn(CorvaneRestApiServices& corvaneRestApi, Global::ModalResponse* response) const;
    ActionResult respond(const QStringList& documentIDs, const QString& name, const QString& responseAction,
                         const QString& tag) const;
    static ActionResult notOpenedInMailClient();

    static void setOperationMode(const QString& text, Mode& mode);
    static void setActiveApplication(const QString& text, ApplicationType& type);
    void setActiveApplicationForMail(ApplicationType& type) const;
    // Entry `index` of the arguments, when there is one.
    std::optional<QString> argument(qsizetype index) const;
    qsizetype count() const;

    std::optional<QStringList> arguments;
    std::int32_t argc;
    SessionProtocol* session;
};
