#pragma once

#include "Foundation/Enumerations.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <sys/types.h>

class CheckInAndCheckOutManager;

// One row of the local store of checked-out documents as the check-in writers
// get it: a key per attribute, an attribute without a value as no value.
using CacheRecord = QMap<QString, std::optional<QVariant>>;

struct DocProfileAndFolderID {
    QVariantMap docprofile;
    QString folderID;
};

struct DocProfileAndDocumentID {
    QString action;
    QVariantMap docprofile;
    QString documentID;
};

// ---- E-mail and attachment filing ----
class QJsonObject;
enum class Mode;

// How an outside test harness drives the programs. The harness puts the input
// plist into the automation data folder, starts a program and later reads the
// result plist beside it. The input plist is read anew on every question, so
// the answers follow the file as the harness changes it; the result plist is
// merged by every writer, so one file gathers the results of a whole run.
//
// The class holds no state: any instance serves. A subclass may redirect the
// input plist of the switch, cache and token questions by overriding
// getisAutomationPlistPath(), and the result plist by overriding
// getAutomationPlistPath().
class Automation {
public:
    static inline const QString InputPlistName = QStringLiteral("python.configuration.plist");
    static inline const QString ResultPlistName = QStringLiteral("python.result.plist");
    // The result plist can hold the signed-in user's tokens.
    static constexpr mode_t ResultFileMode = 0600;

    Automation() = default;
    virtual ~Automation() = default;
    Automation(const Automation&) = default;
    Automation& operator=(const Automation&) = default;

    // "<user Application Support>/Corvane/Data/", built anew on every call.
    static QString automationDataFolder();

    // ---- The input plist and its switches ----
    virtual QString getisAutomationPlistPath();
    // The input plist's root dictionary; none when the file is missing, cannot
    // be read, or holds anything but a dictionary with entries.
    std::optional<QVariantMap> inputValues();
    // The "token" handed to automation runs; the empty text when there is none.
    virtual QString getToken();
    // The automation switch: "isAutomation" is the text "YES", exactly.
    virtual bool CheckIfAutomationServiceMenuAction();
    // "EnableLoadCache" as a Boolean; false otherwise.
    virtual bool CheckIfLoadCacheEnabled();
    // "doc_profile" and "FolderID" of a driven upload; not redirected by a subclass.
    virtual DocProfileAndFolderID CheckIfDocProfileAndFolderID();
    // "InsertLinkAction", "doc_profile" and "DocumentID" of a driven link; not redirected by a subclass.
    virtual DocProfileAndDocumentID CheckIfDocProfileAndDocumentID();
    // The component-test switch: "isComponentTesting" is the text "YES", exactly.
    // Always reads the input plist of the data folder.
    static bool CheckIfComponentTesting();

    // ---- The integration application's launch arguments ----
    // Entry 0 is the program, entry 1 the action, entry 3 a process name or "pdf".
    virtual bool isPDFAction(const QStringList& arguments);
    virtual QString getProcessName(const QStringList& arguments);
    virtual QString getActionName(const QStringList& arguments);

    // A JSON object whose every value is an object; no value for anything else.
    virtual std::optional<QMap<QString, QVariantMap>> convertToDictionary(const QString& text);

    // ---- The result plist ----
    virtual QString getAutomationPlistPath();

    // Each writer below but the component-test one sets only its own keys of the
    // dictionary form and keeps the others, then prints "true" or "false" on
    // standard output for the harness. Writers in different programs take turns.
    virtual void writeCheckinResultInPlist(bool status, const QString& filePath, const QString& Docid,
                                           const QString& message, const QList<CacheRecord>& cacheData);
    // Appends one entry to "uploadDocuments"; `message` and `cacheData` are not written.
    virtual void writeCheckinResultInPlistForUpload(bool status, const QString& filePath, const QString& Docid,
                                                    const QString& message, const QList<CacheRecord>& cacheData);
    virtual void writeCheckinResultInPlistForPrefrenceSetting(const QString& serverurl,
                                                              const QString& defaultMailClient,
                                                              const QString& checkinoption);
    virtual void writeEmailfilingResultInPlist(const QStringList& failedDocs, const QStringList& successDoc);
    virtual void writeSelectandSaveResultInPlist(const QStringList& successDocs, const QStringList& failedDocs,
                                                 const QMap<QString, QString>& errorMessage);
    virtual void writePrintResultInPlist(const QList<bool>& State, const QStringList& docID,
                                         const QStringList& errorMessage);
    // Writes the tokens only while the automation switch is on: a request to an
    // agent cannot make it put them into a file otherwise.
    virtual void writeLoginCredentials(bool status, const QString& accessToken, const QString& refreshToken,
                                       const QString& errMsg);
    virtual void writeDownloadedFilesResultInPlist(const QList<bool>& status, const QStringList& message,
                                                   const QStringList& errorDescription,
                                                   const QStringList& downloadDocumentsPath,
                                                   const QList<bool>& readOnly);
    // Keeps the nine attributes a result names, without the ones that have no
    // value: a property list cannot hold a null. One dictionary per record.
    virtual QList<QVariantMap> removeNullValuesFromDictionary(const QList<CacheRecord>& cacheData);
    virtual void writeTempPathInPlist(const QString& filePath);
    // The array form: appends one entry per call, oldest first.
    virtual void writeComponentTestingResultInPlist(bool status, const QString& filePath, const QString& Docid,
                                                    const QString& message);
    // Copies the file into the automation data folder and records the copy's path.
    virtual void CreateCopyForFileForAutomation(const QString& filePath);

    // ---- E-mail and attachment filing ----
    // Every outcome goes to the result plist, the user's notifications and the log.
    // Files the e-mails of a metadata file into `folderID`; `mode` (SaveOutlookMail
    // or SaveAppleMail) chooses the mail client that marks them as filed once all
    // of them are on the server. `docprofile` is not used.
    virtual void executeSaveEML(Mode mode, const QString& selected, const QString& folderID,
                                const QString& metaDatafileName, const QMap<QString, QJsonObject>& docprofile);
    // The value of `key` in each record, the empty text where a record has none.
    virtual QStringList getListOfAttachmentsName(const QList<QMap<QString, QString>>& Doclist, const QString& key);
    // Files every "attachment" of a metadata file as a new document in `folderID`.
    virtual void executeSaveAttachments(const QString& selected, const QString& folderID,
                                        const QString& attachmentMetaDataFileName,
                                        const QMap<QString, QJsonObject>& docprofile);
    // "NewVersion" files the first chosen file as a new version of `documentID`;
    // "NewDocument" files each chosen file as a new document, all in the folder
    // map's first folder or, without `sameDestination`, each in the folder at its
    // position. The metadata file is only removed. `selected` is not used.
    virtual void executeSelectandSaveAttachments(const QVariantMap& selected, const QVariantMap& folderID,
                                                 const QStringList& selectedFiles, const QString& buttonAction,
                                                 bool sameDestination, const QString& documentID,
                                                 const QString& attachmentMetaDataFileName,
                                                 const QMap<QString, QJsonObject>& docprofile);
    // Records the new-document outcome of select-and-save; `status` is not consulted.
    virtual void processResultofSSA(bool status, const QList<QMap<QString, QString>>& successDocs,
                                    const QList<QMap<QString, QString>>& failedDocs,
                                    const QMap<QString, QString>& message);

    // ---- The dispatcher: one automated action of the integration application ----
    // Runs the action that launch entry 1 names, then, always, the action of `mode`.
    // The token is only handed to the save drivers and never logged.
    virtual void redirectHooks(const QStringList& arguments, const QString& token, Mode mode,
                               const QString& uploadfileName, const QString& serverName);
    // The ids of a send action's entry 2: split at ",", each piece trimmed and
    // without brackets and quotes at its ends.
    static QStringList documentIDList(const QString& text);

    // ---- Check-in actions an automation request asks for ----
    // They act only while the automation switch is on, and the first three only
    // on a tracked local copy or a file inside the checkout folder.
    virtual void retryCheckin(const QString& docid, const QString& filePath);
    virtual void resolveConflict(const QString& docid, const QString& filePath, const QString& checkinOption,
                                 const QString& folderid, const QString& filename);
    // Moves the local copy, then its side file, into the Trash; true when the copy went.
    virtual bool trashDocument(const QString& filePath);
    virtual void getPendingCheckinDocumentList();
    virtual void getPrefrenceSetting();
    // The option text read as a leading integer; anything but 1 to 5 is None.
    static CheckInOptions checkInOptionOf(const QString& checkinOption);

    // ---- Saving as a new document, a new version, and the upload ----
    virtual void performSaveAsNewDocForAutomation(const QString& token, const QString& uploadfileName,
                                                  const QStringList& arguments);
    virtual void performSaveAsNewVersionForAutomation(const QString& token, const QString& uploadfileName,
                                                      const QStringList& arguments);
    virtual void removeTemporaryFileDirectly(const QString& uploadfilePath);
    // Removes a metadata file and the ".corvane.dat" file of its folder. A missing
    // file is no error; the first failure is logged under `tag` and stops the
    // removal. True when nothing failed.
    virtual bool removeMetaDataFiles(const QString& metaDataFilePath, const QString& tag = QStringLiteral("cvAI:VIEW"));

    // ---- Link and attachment insertion ----
    // The running process's own command line, which the insertion steps read
    // instead of the list they are handed: entry 2 names the application.
    virtual QStringList processArguments();
    virtual bool executeInsertHyperLink(const QStringList& arguments);
    virtual void executeInsertAttachment(const QString& selected, const QString& insertAttachmentAction,
                                         const QString& serverName, bool isDraftWindow);

private:
    static QString inputPlistPath();
    static std::optional<QVariantMap> readInputPlist(const QString& path);
    static bool switchIsOn(const QString& path, const QString& key);

    // Reads the result plist as a dictionary, lets `change` set the writer's keys
    // and replaces the file with the result, all under the result plist's lock.
    bool mergeResults(const std::function<void(QVariantMap& results)>& change);
    static void reportOutcome(bool written);

    // The text under `key`, the empty text when it is missing or no text.
    static QString inputText(const QVariantMap& input, const QString& key);
    // What the drivers hand the check-in writer when they have no cache data.
    static inline const QList<CacheRecord> oneEmptyRecord{CacheRecord()};

    // The dispatcher's steps.
    void runAction(const QStringList& arguments, const QString& uploadfileName, CheckInAndCheckOutManager& engine,
                   Mode mode);
    void runMode(const QStringList& arguments, const QString& token, Mode mode, const QString& uploadfileName,
                 const QString& serverName, CheckInAndCheckOutManager& engine);
    void sendDocuments(const QStringList& arguments, const QString& action);
    void insertLink(const QStringList& arguments);
    // The input plist of a mode row; none, and logged, when missing or not a dictionary.
    std::optional<QVariantMap> modeInputValues();
    // The select-and-save row: the input's types checked before the driver runs.
    void selectandSave(const QString& uploadfileName);
    // A select-and-save input the row refuses: logged and recorded, no driver called.
    void failSelectandSave(const QString& logLine, const QString& message);

    // The check-in actions' guard: the switch is on and the path is one they may act on.
    bool mayActOn(const QString& filePath);
    void recordStatus(bool status, const QString& Docid, const QString& message);

    void uploadDocumentviaAutomation(const QStringList& arguments, const QString& uploadfilePath,
                                     CheckInAndCheckOutManager& engine, Mode mode);
    // Ends a save driver's run: the second record, and the upload file removed
    // only when it is on the server.
    void finishSave(bool status, const QString& uploadfileName, const QString& Docid, const QString& message);

    DocProfileAndDocumentID getHyperLinkOfDocument(const QStringList& arguments);
};
