#pragma once

#include "Commands/CommandProtocol.h"
#include "Engine/CheckInAndCheckOutManager.h"
#include "Foundation/Enumerations.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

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
    // link file named. Ids of another shape are dropped, and a link naming a
    // server other than the configured one is acted on only when the user says so.
    CVLResult processCVLLink(const QString& cvldlkLink, bool dlkFile);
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
