#pragma once

#include "Foundation/DebugDescription.h"
#include "Foundation/Enumerations.h"

#include <QAnyStringView>
#include <QDateTime>
#include <QMap>
#include <QUrl>
#include <QVariantMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

class CorvaneConfiguration;
class SessionProtocol;
struct SharedCredentials;

// A root-level configuration file and its backup beside it.
struct RootlevelConfigurationFilePath {
    QString rootConfigPath;
    QString rootConfigBackupPath;
};

// The keys that the administrator's file hands down into every user's file.
struct RootLevelConfigKeys {
    QString firmID;
    bool enableMarkFiling = true;
    QString filingStatusTag;
    QString attachmentFilenameFormat;
    QString chromeBrowserCallback;
    bool fileConversation = true;
};

// The software-update settings of the user configuration file.
struct AutoupdateConfiguration {
    QString defaultFeedUrl;
    double updateCheckInterval = 86400.0;
    bool disableAutoUpdate = false;
};

// The session of the running program (server, user, tokens, login type and
// default options), its logging switches and its names, held once per process.
// Every member is read and written from several threads: the texts sit behind
// one lock and the scalars are atomic, so no reader sees a torn value, though
// it may see a session half-way through a load.
class Global {
public:
    Global() = delete;

    // ---- Session, as the shared credentials carry it ----
    // Setting the empty text keeps the old server.
    static QString ServerURL();
    static void setServerURL(const QString& value);
    static QString UserID();
    static void setUserID(const QString& value);
    static QString Password();
    static void setPassword(const QString& value);
    // The access token; any value is stored, the empty text too.
    static QString SAMLToken();
    static void setSAMLToken(const QString& value);
    static QString RefreshToken();
    static void setRefreshToken(const QString& value);
    static LoginType TypeOfLogin();
    static void setTypeOfLogin(LoginType value);
    static CheckInOptions CheckInOptionsType();
    static void setCheckInOptionsType(CheckInOptions value);
    static MailClient DefaultMailClient();
    static void setDefaultMailClient(MailClient value);
    static bool SaveAndSync();
    static void setSaveAndSync(bool value);

    // ---- Further settings and names ----
    static QString FullUserName();
    static void setFullUserName(const QString& value);
    static QString ServerName();
    static void setServerName(const QString& value);
    static bool PermanentlyDelete();
    static void setPermanentlyDelete(bool value);
    static bool DeleteOriginalMessageAfterFiling();
    static void setDeleteOriginalMessageAfterFiling(bool value);

    // ---- Logging switches, read at every message ----
    static bool LoggingEnabled();
    static void setLoggingEnabled(bool value);
    static bool StressTestLogsEnabled();
    static void setStressTestLogsEnabled(bool value);
    static LogLevel logLevel();
    static void setLogLevel(LogLevel value);

    // ---- The program ----
    // The program's own name once set, else the name its identity gives.
    static QString ApplicationName();
    static void setApplicationName(const QString& value);
    static QString SubSystem();
    static void setSubSystem(const QString& value);
    static QString Category();
    static void setCategory(const QString& value);

    static inline const QString FILENAME_PREFIX = QStringLiteral(".corvCopy_");
    static constexpr int FILENAME_PREFIX_LENGTH = 10;
    static inline const QString Login_redirect_URL = QStringLiteral("http://127.0.0.1:17871/callback");

    // The process's one settings object, created and loaded at the first call.
    // Its loading calls no operation that asks for it again.
    static CorvaneConfiguration& Config();

    // ---- Configuration files ----
    // Every reader and writer first creates the user file from the
    // administrator's when it is missing, and reads it afresh at each call.
    static QString getConfigurationFilePath();
    static bool isUserSettingsAvailable();
    // Copies the administrator's file into place for the user; never replaces an existing user file.
    static bool copyDefaultSettings();
    static QVariantMap getDataFromConfigurationFile();
    static QVariantMap getDataFromRootConfigFile(const QString& file);
    // The administrator's file under the system root, which no program running as the user writes.
    static RootlevelConfigurationFilePath getRootlevelConfigurationFilePath();
    // The user's copy of the configuration that the server hands out, and its backup.
    static RootlevelConfigurationFilePath getServerConfigurationFilePath();
    // Read from the server's copy when it holds a dictionary, else from the administrator's file.
    static RootLevelConfigKeys getRootLevelConfigKeys();
    static QString getManifestFilePath();
    // False when the user's manifest copy is missing, or was older in both dates than the administrator's and was removed.
    static bool isUserManifestSettingsAvailable();
    static bool copy_EMM_Manifest();

    // ---- Configuration flags, read from the user file at each call ----
    static bool getDeleteOriginalMessageAfterFiling();
    static bool getCrashlyticsFlag();
    static bool getDeveloperModeFlag();
    static bool getUseOriginalFilename();
    static long long getBrowserType();
    static bool getEnableLoggingFlag();
    static long long getLogLevel();
    static bool getPermanentlyDeleteFlag();
    static bool getCheckoutDocumentsInHomeDirectory();
    static bool getSyncOnce();
    static double getSystemProfilerTimeOut();
    static QString getDefaultDocumentClass();
    static QString getDefaultEmailClass();
    static AutoupdateConfiguration getDefaultAutoupdateConfiguration();
    static QStringList getAllowExtensions();
    static QStringList getIgnoreExtensions();
    // Extensions compare without regard to letter case, so ".EXE" is refused like ".exe".
    static bool isExtensionAllowed(const QString& fileExtension);

    // ---- Sign-in settings, read from the user file at each call ----
    static QString getClientID();
    // The REST version the administrator wants; the empty text lets the server's offer decide.
    static QString getApiVersion();
    static bool isChromeBrowserAuthenticationEnabled();
    static QString getChromeBrowserAuthenticationCallbackURL();

    // ---- Configuration writers: read-modify-write of the user file under its lock ----
    static void updateRunConfigurationMode(bool configuration);
    static void updateDefaultAutoupdateUrl(const QString& url);
    static void updateConfigSettings(const QString& url, long long checkinDefault, long long emailClientConfig,
                                     bool deleteOriginalMessage);
    // Fills keys of the administrator's file that the user's file lacks; the
    // arguments are not used, the values come from the administrator's file.
    static void syncConfigKeys(const QString& firmID, bool enableMarkFiling, const QString& filingStatusTag);

    // ---- Checkout folder and folder permission ----
    // An explicit checkout folder; setting it drops a leading "file://" and publishes it.
    static QString DownloadDirectory();
    static void setDownloadDirectory(const QString& value);
    // The checkout folder, ending with "/", created with its "backup" folder and
    // the log folder when computed. Applies the logging switches of the user file.
    static QString getDownloadDirectory();
    // The folder of the checkout folder where copies are kept before a download overwrites them.
    static inline const QString BackupFolderName = QStringLiteral("backup");
    // "<Documents or home>/Corvane", where check-outs go unless a folder was
    // chosen; worked out only, nothing is made.
    static QString defaultCheckoutFolder();
    // False only when the folder (the checkout folder when `path` is empty)
    // cannot be listed for lack of permission, after the user was told so.
    static bool checkPermission(const QString& sendingApp, const QString& path);
    // "Documents", "Downloads" or "Desktop" when the path lies in that folder, else the path.
    static QString getFolder(const QString& path);
    // Tells the user that `senderApp` may not access the folder; true in every case.
    static bool showCorvaneAlert(const QString& message, const QString& senderApp, const QString& targetFolder);
    // Starts the folder-privacy helper installed beside the product with the
    // argument "alert"; whether the helper is installed.
    static bool showWatcherAlert();

    // ---- Operations ----
    // Empties the password; the setter keeps an old one when given the empty text.
    static void clearPassword();
    // Loads the session from the shared credentials.
    static void GetUserCredentials();
    // Loads the session from these shared credentials, as GetUserCredentials() does.
    static void takeUserCredentials(const SharedCredentials& shared);
    // Empties the user id, the password and the full name; nothing else.
    static void clear();
    // Puts the process's session back as a new process starts with it: every
    // text and switch at its first value, no cookie, and the settings object
    // loaded afresh at its next use. A test program that runs many cases in one
    // process calls it before each case; the programs never do.
    static void resetProcessState();

    static QString getTypeOfLoginDescription(LoginType index);
    static LoginType getTypeOfLogin(long long index);
    static LoginType getTypeOfLogin(const QString& typeofLogin);
    static QString getCheckInOptions(long long index);
    static CheckInOptions getCheckInOptions(const QString& checkInOptions);
    static QString getMailClient(long long index);
    static MailClient getMailClient(const QString& mailClient);

    // The login manager's server name, in the session's own letter case where they agree.
    static QString getServerName();
    static bool isCorvaneAgent();
    // The one text that stands for a secret in log lines and dumps.
    static QString maskText();

    // ---- Logging ----
    // Logs the message that `message()` yields, in its debug form, when the
    // switches let it through; a dropped message is never evaluated. `function`
    // is the bare C++ name, or a full signature (as std::source_location gives)
    // whose function or enclosing function is named: the line shows that name
    // followed by "()". Use CORVANE_LOG.
    template <typename Message>
    static void loggingPrint(Message&& message, LogLevel level, QAnyStringView tag, const char* file,
                             const char* function, std::int64_t line, bool stressTestLogs = false)
    {
        if (!passesFilter(level, stressTestLogs))
            return;
        writeLogText(level, tag, file, function, line, debugDescription(std::forward<Message>(message)()));
    }

    // Logs the plain form of the value that `value()` yields, after its label
    // or "nil". Nothing goes to standard output: a program's output is its
    // answer to whoever started it (a script, an automation run, the journal of
    // its unit), and a dump of a server's reply is no part of that. Use CORVANE_DUMP.
    template <typename Value>
    static void loggingDump(Value&& value, LogLevel level, QAnyStringView tag, const std::optional<QString>& label,
                            const char* file, const char* function, std::int64_t line)
    {
        if (!passesFilter(level, false))
            return;
        const auto evaluated = std::forward<Value>(value)();
        writeLogText(level, tag, file, function, line,
                     label.value_or(QStringLiteral("nil")) + QStringLiteral(" - ") + plainDescription(evaluated));
    }

    // The text with every password and token that the session holds masked,
    // those too short to search for safely excepted.
    static QString maskSecrets(QString text);

    // ---- Sign-in: modal responses 1 (signed in), 0 and -1000 (not signed in) ----
    using ModalResponse = long long;
    static constexpr ModalResponse ModalResponseOK = 1;
    static constexpr ModalResponse ModalResponseCancel = 0;
    static constexpr ModalResponse ModalResponseStop = -1000;
    static constexpr ModalResponse ModalResponseAbort = -1001;
    enum class AuthorizationWaitStatus { Success, TimedOut };
    static constexpr std::chrono::seconds AuthorizationTick{2};
    static constexpr std::chrono::seconds AuthorizationWaitCap{480};

    // Silent renewal, else a sign-in: through the agent in the watcher and the
    // helper program, in a window of this process elsewhere. Reloads the
    // session after a sign-in. 1 only when the sign-in was reported a success.
    static ModalResponse showLoginDialog();
    // Silent renewal, else the embedded or the browser sign-in window of this process.
    static ModalResponse showSAMLLogin();
    // Asks the agent again and again to show its sign-in window until it has
    // gone and the agent answered (1 signed in, -1000 not), or the login
    // time-out has passed (0, told to the user). 0 with no records installed.
    static ModalResponse runloginLoop(const QString& bundleID);
    struct NTLMLoginAnswer {
        ModalResponse response = ModalResponseCancel;
        bool action = false;
        QString userName;
        QString password;
        bool operator==(const NTLMLoginAnswer&) const = default;
    };
    // The network-login prompt. The user name comes back trimmed, the password as typed.
    static NTLMLoginAnswer showNTLMLogin(const QString& host, const QString& port);
    // After the browser sign-in window ended with `resp`: waits, outside the
    // agent, until the token exchange was granted, the login time-out passed
    // or the wait cap was reached.
    static AuthorizationWaitStatus waitforAuthorization(ModalResponse resp);
    // Waits for the agent's answer to a hand-over, the login time-out or the wait cap.
    static AuthorizationWaitStatus waitforUAWAuthorization();
    // Publishes the session as it stands (server, user, password, login type,
    // tokens and default options) to the other programs of the suite.
    static void handOverSession();
    // Renews the access token with the refresh token and publishes the
    // credentials: 1, else 0. The programs of the user renew one at a time:
    // a program whose turn comes after another renewed (the shared record
    // holds other tokens than the ones it would send) takes that session up
    // instead of sending a grant, which a server that rotates its refresh
    // tokens would refuse. Only a refused grant clears both tokens, and hands
    // the cleared session over while the record still holds the refused one.
    static ModalResponse refreshInvalidAccessToken();
    // Empties the access token that the server refused, and hands the session
    // over so the other programs drop it too; but only while the shared record
    // holds no newer session, which another program handed over meanwhile and
    // the next renewal takes up.
    static void dropRefusedAccessToken();
    // Whether the text is a URL whose server sends any reply at all.
    static bool isValidURL(const QString& serverURL, SessionProtocol& session);
    // The same question: none when the server replied, else why not, in the failure's own words.
    static std::optional<QString> whyNoReplyFrom(const QString& serverURL, SessionProtocol& session);
    // The alert that the session's server could not be reached.
    static void showWarningMessage();
    // The browser script: open an address, reload it, close the old sign-in tabs.
    static bool openWebBrowser(const QString& url);
    static void refreshChromeBrowser(const QString& url, const QString& server);
    static void closeOldADFSTabs(const QString& url, const QString& server);

    // ---- Processes and their open files ----
    // True when the process is judged no longer to hold the file: none of the
    // open files of the process or of its descendants (a launcher's editor)
    // has a name containing the file's name.
    static bool isFileClosed(qint64 pid, const QString& filePath);
    // True when no process holds the file open; a missing file counts as closed.
    static bool isFileClosed(const QString& filePath);
    // True when two or more processes show `processName` in the full process
    // list; a title of one of the suite's programs stands for its executable.
    static bool checkIfMultipleInstancesRunning(const QString& processName);
    static QString getProcessorArchitecture();
    // Whether a program of the suite with this exact name runs for this user.
    static bool IsCorvaneAppsRunning(const QString& appName);
    // The standard output of the program, less its last character (a CR LF
    // pair counts as one); the empty text (and an Error line) when it cannot
    // be started or writes no UTF-8.
    static QString shell(const QString& launchPath, const QStringList& arguments);
    // Runs the command found on the search path with exactly these arguments, as shell() does.
    static QString bash(const QString& command, const QStringList& arguments);
    // Starts the agent when it does not run and waits until it has come up,
    // 10 seconds at most.
    static void launchAgentIfNotRunning();

    // ---- Other applications and the program's own place on the desktop ----
    // Starts the web shell with the session's server (without bringing it to
    // the front), else opens the server's web client in the browser.
    static void openCorvaneVellVC();
    // Asks the running web shells to end when `quit` is true; always true.
    static bool quitCorvaneVellApps(bool quit);
    // A Linux program has its window-list entry with its windows already: nothing to change.
    static bool KeepInDock();
    static bool RemoveFromDock();
    // Opens an http or https address with the suite's program `appId`, else the
    // browser; any other scheme is refused (false).
    static bool openURLInBrowser(const QUrl& url, const QString& appId = {});
    static void showErrorMessage(const QString& errorDescription);
    // The web path of the web client for the login manager's API version.
    static QString webShellPath();

    // ---- Installed scripts: false when the script did not run to a good end ----
    static bool SaveAndCloseDocument(const QString& processName);
    static bool closeDocument(const QString& processName, const QString& actionName);
    static bool insertHyperLink(const QString& action, const QString& docNum, const QString& version,
                                const QString& cvlLink, const QString& cvlLinkDescr, const QString& displayText);
    // Runs nothing and answers true while the setting RefreshFooter is off.
    static bool insertActionHandler(const QString& action);
    // Run nothing and answer true while the script is not installed (and, for
    // the first, while the setting MarkEmailsAsFiled is off).
    static bool markEmailAsFiled(const QString& filingLocation);
    static bool markAppleEmailAsFiled(const QString& filingLocation);

    // ---- Printing through the print system ----
    // The programs that printing the file needs and that are not on the search
    // path: "lp", and "soffice" for any type but PDF, PostScript, plain text
    // and images, which the printer takes as they are.
    static QStringList missingPrintPrograms(const QString& filePath);
    // Sends the file, titled with its name, to the default printer; any other
    // type goes as a PDF that LibreOffice renders in the private folder and
    // that is removed afterwards. True only when lp took the job; `failure`
    // then stays empty, else it says why (lp's error text when lp refused).
    static bool printFile(const QString& filePath, const QString& docType, QString* failure = nullptr);

    // ---- Local folders and document texts ----
    // The user's Library folder with a final "/".
    static QString getLibraryDirectory();
    static QString getApplicationSupportDirectory();
    // The folder "myTempFile.xxx" in the user's private folder, as a file URL
    // text; none when it cannot be made.
    static std::optional<QString> getTempDirectory();
    // <home>/.<subDirName>/, made when missing.
    static QString createTempDirectory(const QString& subDirName);
    // The folder the user chose; the empty text when the user cancelled, none
    // when no panel can be shown.
    static std::optional<QString> chooseDownloadDirectory();
    static bool checkIfApplicationInstalled(const QString& bundleIdentifier);
    static ApplicationType getFileType(const QString& fileext);
    static QString ConvertDateToDateString(const QDateTime& date);
    // Library, number and version of an id "<library>!<number>.<version>"; left
    // unchanged unless the id has exactly these three parts.
    static void getDocumentInfo(const QString& documentID, QString& database, QString& docID, QString& version);
    static QString getErrorMessage(const QString& documentID, const QString& filePath);
    static QMap<QString, QString> convertToDictionary(const QString& text);

    // ---- Document file names, types and sizes ----
    // What a download and an upload say of a local file.
    struct DocumentClassType {
        QString documentClass;
        QString documentType;
        bool operator==(const DocumentClassType&) const = default;
    };
    struct FileNameAndExtension {
        QString fileName;
        QString fileExtension;
        bool operator==(const FileNameAndExtension&) const = default;
    };
    // The empty text when nothing is at the path; "application/octet-stream"
    // when the type cannot be told.
    static QString mimeTypeForPath(const QString& path);
    static DocumentClassType getDocumentClassType(const QString& filePath);
    // The file name that the parts of a Content-Disposition value (split at
    // ";") announce, the last naming part winning; made safe to be one entry
    // of a folder. Both empty when no part names a file.
    static FileNameAndExtension getFileNameAndFileExtension(const QStringList& items);
    // Whether the name holds anything but ASCII letters and digits.
    static bool hasSpecialCharacters(const QString& originalFilename);
    // Each character that may not stand in a file name becomes "_"; the result
    // is never "." or "..".
    static QString stripSpecialCharacters(const QString& originalFilename);
    // Bytes; 0 when the attributes cannot be read.
    static quint64 getFileSize(const QString& filePath);
    static double sizeForLocalFilePath(const QString& filePath);
    // "%4.1f <unit>" in steps of 1024, from "bytes" to "YB".
    static QString covertToFileString(double size);

    // ---- Checkout side files, locks and clean-up ----
    // <checkout location>/Corvane/<subDirName>/, made when its parent exists.
    static QString createsubDirectory(const QString& subDirName);
    // <user Application Support>/Corvane/cache/, made when missing; the empty
    // text when there is no Application Support folder.
    static QString getCacheDirectory();
    // Writes the four lines of a link file, without a final line feed.
    static bool CreateDLKFile(const QString& dlkfileName, const QString& sessionName, const QString& moniker,
                              bool latest);
    // Mode 0644 and 0444. There is no user-settable immutable flag on Linux:
    // the read-only state rests on the permissions alone.
    static bool SetFileAsNormal(const QString& filePath);
    static bool SetFileAsReadOnly(const QString& filePath);
    // The profile side file, UTF-16 with a byte-order mark; false when it could not be written (logged).
    static bool WritePRF(const QString& filePath, const QString& fileContentsToWrite);
    static void ReadPRF(const QString& filePath, QString& fileContents);
    // "<download directory>.<name without extension>.prf" of a document; the
    // directory ends with "/". Documents that differ only in their extension
    // share it. A name without extension ends in a dot ("Memo (1234.v2)."),
    // which the side file's name leaves out: ".Memo (1234.v2).prf".
    static QString profileSideFilePath(const QString& downloadDirectory, const QString& documentPath);
    // The side file to read, copy or remove: the one profileSideFilePath()
    // names, or, where only that one is there, the ".Memo (1234.v2)..prf" that
    // earlier versions wrote for a name ending in a dot.
    static QString existingProfileSideFilePath(const QString& downloadDirectory, const QString& documentPath);
    // Removes a checked-in document (and its side file when `deletePRF`), for
    // good or into the Trash as the setting "Permanently Delete" says. The
    // caller calls it only once the document's changes are on the server.
    static void cleanup(const QString& filePath, bool deletePRF);
    // The document's profile side file the same way, once the document itself is gone.
    static void cleanupSideFile(const QString& filePath);

    // ---- Attachment file names ----
    // The configured "Attachment Filename Format" filled from a profile; with
    // `dlk` the extension placeholder becomes "dlk". The empty text when the
    // format names no field.
    static QString getAttachmentFilename(const QVariantMap& data, bool dlk);

    // ---- Ports of the session state for the layers below it ----
    // Installs the shared constants' view of the session (server, cache folder).
    static void installPorts();

    // ---- Side files and the open-files list ----
    static void writeMetaData(const QString& filePath, const QVariantMap& fileContentsToWrite);
    static QVariantMap readMetaData(const QString& filePath);
    static void appendFileIntoList1(const QString& docID, const QString& fullfilePath, const QString& database,
                                    const QString& author, double fileSize);
    static void removeFileFromList1(const QString& docID);
    // "openfiles.json" in the checkout folder: a JSON array of texts.
    static QString openFilesListPath();
    static void saveOpenFilesListToJsonFile(const QStringList& openFilesList);
    // The list that saveOpenFilesListToJsonFile wrote; none when the file is
    // missing or holds anything but an array of texts.
    static std::optional<QStringList> retrieveOpenFilesListFromJsonFile();
    // Link files are small; a larger file, or anything but a regular file,
    // leaves `fileContents` as it was, as does one that is not UTF-8.
    static constexpr qint64 MaximumDLKFileSize = 64 * 1024;
    static void ReadDLKFile(const QString& filePath, QString& fileContents);
    struct ReadOnlyAnswer {
        bool state = false;
        bool readOnly = false;
        bool operator==(const ReadOnlyAnswer&) const = default;
    };
    static ReadOnlyAnswer isReadOnly(const QString& documentID, const QString& fullFileName, const QString& InUseBy,
                                     const QString& InUseByDescription);
    // Whether to open a document that the user may only read read-only.
    static ReadOnlyAnswer showReadOnlyAlert(const QString& documentID, const QString& fullFileName,
                                            const QString& InUseBy, const QString& InUseByDescription);
    static bool isFileExists(const QString& filePath);
    static bool isfileReadOnly(const QString& filePath);
    static std::optional<QDateTime> getCreationDate(const QString& filePath);
    static std::optional<QDateTime> getFileModifiedDate(const QString& filePath);
    static QString getExtension(const QString& filePath);
    static QString ignoreFiles();

private:
    // Without telling the other programs, as a new process has none.
    static void forgetDownloadDirectory();
    static bool passesFilter(LogLevel level, bool stressTestLogs);
    static void writeLogText(LogLevel level, QAnyStringView tag, const char* file, const char* function,
                             std::int64_t line, const QString& message);
};

// The logging calls of the suite, in the order message, level, tag. They fill
// in the caller's source position and evaluate the message only when it is logged.
#define CORVANE_LOG(message, level, tag)                                                                         \
    Global::loggingPrint([&] { return (message); }, (level), (tag), __FILE__, CORVANE_LOG_FUNCTION, __LINE__)
// A high-volume diagnostic message, logged only while stress-test messages are on.
#define CORVANE_STRESS_LOG(message, level, tag)                                                                  \
    Global::loggingPrint([&] { return (message); }, (level), (tag), __FILE__, CORVANE_LOG_FUNCTION, __LINE__, true)
#define CORVANE_DUMP(value, level, tag)                                                                          \
    Global::loggingDump([&] { return (value); }, (level), (tag), std::nullopt, __FILE__, CORVANE_LOG_FUNCTION,    \
                        __LINE__)
// Inside a lambda __func__ reads "operator()"; the full signature names the
// function the lambda stands in, which the line shows instead.
#define CORVANE_LOG_FUNCTION (std::string_view(__func__) == "operator()" ? __PRETTY_FUNCTION__ : __func__)
