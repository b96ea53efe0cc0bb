#pragma once

#include "Foundation/Enumerations.h"
#include "Session/SharedCredentialsReader.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

class QThreadPool;

// What the separate programs of the suite hand each other through shared
// user-defaults suites: the signed-in session, the document just opened and
// the download directory, per-document and action flags, and the state of a
// browser sign-in. It keeps no state of its own; every operation opens its
// suite afresh and runs on the caller's thread.
class NotificationController {
public:
    NotificationController() = delete;

    // Makes these records the session state's source and destination of the
    // shared credentials and the download directory.
    static void installPorts();

    // ---- Credentials record ----
    // The password, the access token and the refresh token are kept in the
    // keychain only; their entries in the record hold the empty text.
    static inline const QString credentialsSuiteName = QStringLiteral("com.corvane.corvanevell");
    static inline const QString credentialsKey = QStringLiteral("usercredentials");
    static inline const QString keychainItemKeyPassword = QStringLiteral("Password");
    static inline const QString keychainItemKeySessionID = QStringLiteral("SessionID");
    static inline const QString keychainItemKeyRefreshToken = QStringLiteral("RefreshToken");

    // False, and nothing changed, for an empty server; else whether the record was written.
    static bool NotifyUserCredentials(const QString& serverURL, const QString& userid, const QString& pwd,
                                      const QString& logintype, const QString& token, const QString& checkInOptions,
                                      const QString& saveAndSync, const QString& defaultMailClient,
                                      const QString& refreshTokenID, bool initial);
    // Changes three entries of a stored record; writes nothing when there is none.
    static void SetCredentialsForAutomation(const QString& checkInOptions, const QString& serverUrl,
                                            const QString& defaultMailClient);
    // Reads the record and leaves it stored.
    static SharedCredentials GetUserCredentials2();
    // Reads the record and removes it, with the keychain's items.
    static SharedCredentials GetUserCredentials();
    // Starts the keychain's read of the secrets on a thread of `pool`, so that
    // the record's next read finds them read. The read needs the application
    // object: the pool must end, which waits for the read, before the
    // application object goes. Nothing is started while the keychain's last
    // change is too recent for the secrets to be kept.
    static void readCredentialsAhead(QThreadPool& pool);

    struct KeychainCredentials {
        QString pwd;
        QString token;
        QString refreshTokenID;
    };
    // An empty secret removes its item. True when the keychain keeps every
    // non-empty secret; false when it is only held in this program's memory.
    static bool setUserCredentialsToKeyChain(const QString& pwd, const QString& token, const QString& refreshTokenID,
                                             bool initial);
    // A missing or unreadable item reads as the empty text.
    static KeychainCredentials getUserCredentialsFromKeyChain();
    // True when none of the three items is left.
    static bool removeUserCredentialsFromKeyChain();

    // ---- Link hand-over record and download directory ----
    static inline const QString linkSuiteName = QStringLiteral("com.corvane.cvldlk");
    static inline const QString linkKey = QStringLiteral("cvldata");
    static inline const QString agentSuiteName = QStringLiteral("com.corvane.corvaneAgent");
    static inline const QString downloadPathKey = QStringLiteral("downloadpath");

    struct LinkNotification {
        QString command;
        QString filepath;
        QString documentid;
        std::uint64_t fileSize = 0;
        QString operatorName;
        QString authorName;
        QString modifiedDate;
        QString creationDate;
    };
    static void Notify(const QString& command, const QString& filePath, const QString& documentID,
                       std::uint64_t fileSize, const QString& operatorName, const QString& authorName,
                       const QString& modifiedDate, const QString& creationDate);
    // Replaces the record only when one is stored.
    static void Update(const QString& command, const QString& filePath, const QString& documentID,
                       std::uint64_t fileSize, const QString& operatorName, const QString& authorName,
                       const QString& modifiedDate, const QString& creationDate);
    // Reads the record and removes it; the empty record when there is none.
    static LinkNotification GetNotification();
    // Reads the record and leaves it stored; the empty record when there is none.
    static LinkNotification GetNotification2();
    static void removecvldlkdata();
    static void NotifyDownDirectory(const QString& filePath);
    // Reads the published download directory and removes it; the empty text when there is none.
    static QString GetDownloadDirectory();

    // ---- Per-document entries and action flags ----
    static inline const QString automatorActionsSuiteName = QStringLiteral("com.corvane.automatorActions");
    static inline const QString appIntegrationSuiteName = QStringLiteral("com.corvane.appintegration");
    static inline const QString saveAndSyncSuiteName = QStringLiteral("com.corvane.saveandsync");
    static inline const QString loginWindowSuiteName = QStringLiteral("com.corvane.loginwindow");
    static inline const QString serviceMenuActionSuiteName = QStringLiteral("com.corvane.servicemenuaction");
    static inline const QString suiteServiceMenuActionSuiteName =
        QStringLiteral("com.corvane.cvellsuiteservicemenuaction");

    static QString read_Automator_ProcessID(const QString& documentName);
    static QString read_cvAI_ProcessID(const QString& documentName);
    static QString read_ApplicationName(const QString& documentName);
    static bool set_cvAI_ProcessID(const QString& documentName, const QString& pid);
    static bool remove_cvAI_ProcessID(const QString& documentName);

    static bool setExecutionActionFlag(const QString& actionFlag, bool flagValue);
    static bool setCurrentActionFlag(const QString& currentActionFlag, const QString& flagValue);
    static bool removeExecutionActionFlag(const QString& actionFlag);
    static bool removeCurrentActionFlag(const QString& currentActionFlag);

    static bool setExplicitSaveSync(const QString& saveSync);
    // "1" also records this process as the window's owner, any other text
    // drops the owner.
    static bool setloginWindowState(const QString& login);
    static bool setExplicitServiceMenuAction(const QString& serviceMenu);
    static bool getExplicitSaveSync();
    // True only while the window's owner still runs: a program that ended
    // without closing its window (killed, crashed) leaves a flag that counts as clear.
    static bool getloginWindowState();
    // The window that the state says is up is one of this process.
    static bool isloginWindowOfThisProcess();
    static bool getExplicitServiceMenuAction();
    static bool getServiceMenuAction();
    static bool removeExplicitSaveSync();
    static bool removeloginWindowState();
    static bool removeServiceMenuAction();
    static void removeExplicitServiceMenuAction();

    // ---- Browser-login authorization ----
    static inline const QString appGroupID = QStringLiteral("group.com.corvane.vellformac");
    static inline const QString verifierKey = QStringLiteral("verifier");
    static inline const QString appIDKey = QStringLiteral("appID");
    // The OAuth2 state a browser sign-in was started with; its callback must carry it.
    static inline const QString stateKey = QStringLiteral("state");

    // Stores any value a suite can hold under the key; an invalid value removes the key.
    static void setAuthorizationInfo(const QVariant& value, const QString& key);
    // Removes "Authorization", "verifier", "appID" and "state"; "UserActionWatcherAuthorization" stays.
    static void removeAuthorizationInfo();
    // The integer under "Authorization", or -1 when there is none that fits 32 bits.
    static std::int32_t getAuthoriizationInfo();
    // True only while "Authorization" holds the integer -1 itself: a failed browser
    // sign-in, which a missing key (also read as -1) cannot pass for.
    static bool isAuthorizationDenied();
    // The integer under "UserActionWatcherAuthorization", or -1 likewise.
    static std::int32_t getUserActionWatcherAuthorizationInfo();
    static QString getLoginIntiatedBundleIdentifier();
    // The verifier of the browser sign-in in progress. It is a secret: never log it.
    static QString getVerifier();
    static void removeVerifier();
    // The state of the browser sign-in in progress; empty when none is stored.
    static QString getSignInState();
    static void removeSignInState();

    // ---- URL-scheme notices to the agent and the watcher ----
    // Each is true when a program of the suite took the URL: the running one,
    // or the one started with it.
    static inline const QString corvaneURLScheme = QStringLiteral("corvApp://com.corvane.vellagent");
    static inline const QString corvaneOpenURLScheme = QStringLiteral("corvOpen://com.corvane.useractionwatcher");
    static inline const QString corvaneNotifyURLScheme =
        QStringLiteral("corvNotify://com.corvane.useractionwatcher");

    struct QueryItem {
        QString name;
        QString value;
    };
    // The base followed by the items in their order, names and values
    // percent-encoded so that a URL parser gives each back as it was.
    static QString noticeURL(const QString& base, const QList<QueryItem>& items);

    static bool notifyAgentforRefreshingBadgeCount();
    // Asks the agent to sign in; `bundleID` names the asking program and is not sent.
    static bool notifyAgentforLoginView(const QString& bundleID);
    static bool openCustomOpenURLScheme(const QString& customURLScheme, const QString& fileName, qint32 processID);
    static bool openCustomURLScheme(const QString& customURLScheme, const QString& fileName, qint32 processID);
    // The open notice to the watcher; tells the user when no watcher took it.
    // Sends nothing while a component test runs.
    static bool openCustomApp(const QString& fileName, qint32 processID);
    static bool notifyWatcherforTrackingcvAI(qint32 pid, const QString& executionActionFlag,
                                             const QString& currentActionFlag, const QString& filename);

    // ---- Mail composition ----
    // Composes a message with the files through the user's mail client, or
    // adds them to the message being written. False when no mail client could
    // take them or its script failed.
    static bool OpenMailClient(SendOptions sendOptions, const QString& userName, const QStringList& fileNames,
                               const QStringList& originalfileNames,
                               const std::optional<QStringList>& originalfileNameExtensions,
                               const std::optional<QList<double>>& originalfilesize,
                               const QStringList& linkToDocuments, bool insertAttachmentAction,
                               const QString& mailClient, const QString& mailAction);
    // The filled body template of the user's last composition, in the user's private folder.
    static QString mailTemplatePath();
    // What a mail script is given.
    struct MailMessage {
        QString userName;
        QString subject;
        QStringList paths;
        QString insertFlag;
        QString mailAction;
    };

private:
    static void UpdateMailTemplate(const QString& userName, const QString& messageSubject, qsizetype attachmentCount,
                                   const QStringList& params, const QStringList& attachmentEntries,
                                   const QStringList& linkToDocuments);
    static bool openAppleMail(const MailMessage& message);
    static bool openOutlook(const MailMessage& message);
    static bool openDefaultMailClient(const MailMessage& message);
    static bool openFallbackMailClient(const MailMessage& message);
};
