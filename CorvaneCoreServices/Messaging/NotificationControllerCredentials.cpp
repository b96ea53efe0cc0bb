#include "Messaging/NotificationController.h"

#include "Foundation/ExtendString.h"
#include "Foundation/KeychainWrapper.h"
#include "Foundation/Security.h"
#include "Platform/FileIdentity.h"
#include "Platform/PlistValue.h"
#include "Platform/TimingMarks.h"
#include "Platform/UserDefaults.h"
#include "Session/Global.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>
#include <QVariantMap>

#include <mutex>
#include <optional>

namespace {

const char* kTag = "CRE:NTC";

const QString kServerURL = QStringLiteral("ServerURL");
const QString kUserID = QStringLiteral("UserID");
const QString kPassword = QStringLiteral("Password");
const QString kLoginType = QStringLiteral("LoginType");
const QString kSessionID = QStringLiteral("SessionID");
const QString kCheckInOptions = QStringLiteral("CheckInOptions");
const QString kSaveAndSync = QStringLiteral("SaveAndSync");
const QString kMailClient = QStringLiteral("MailClient");
const QString kRefreshToken = QStringLiteral("RefreshToken");

// The stored form of a scrambled entry: the scrambled bytes when they are
// text, else the value itself. The scrambler is its own inverse, so a value
// kept as it is also comes back as it is.
QString scrambled(const QString& value)
{
    return ExtendString::fromUtf8(Security::encrypt(value.toUtf8())).value_or(value);
}

QString unscrambled(const QString& stored)
{
    return ExtendString::fromUtf8(Security::decrypt(stored.toUtf8())).value_or(stored);
}

// The stored record as texts; a record with any value that is no text counts
// as one without entries.
std::optional<QVariantMap> storedRecord(const UserDefaults& suite)
{
    const std::optional<QVariantMap> record = suite.dictionary(NotificationController::credentialsKey);
    if (!record)
        return std::nullopt;
    for (const QVariant& value : *record) {
        if (!PlistValue::asString(value))
            return QVariantMap();
    }
    return record;
}

QString entry(const QVariantMap& record, const QString& key)
{
    return PlistValue::stringValue(record, key).value_or(QString());
}

// Each change of the keychain's items rewrites this suite's file after it,
// with a value of its own, so the file's state is a new one after every change.
const QString kSecretsWrittenSuite = QStringLiteral("com.corvane.usercredentials.written");
const QString kWrittenKey = QStringLiteral("Written");

QString secretsWrittenFile()
{
    return UserDefaults::suiteFilePath(kSecretsWrittenSuite);
}

// The secrets the last read found, with the state of the file that the
// keychain's changes rewrite: while it is in the state of the last read, the
// keychain holds what that read found. A program reads the credentials several
// times as it starts (each part of the session loads them), so a read then
// costs a look at the file instead of three rounds with the keychain.
struct LastSecrets {
    QString stamp;
    FileIdentity state;
    NotificationController::KeychainCredentials secrets;
};

std::mutex g_lastSecretsMutex;
std::optional<LastSecrets> g_lastSecrets;

enum class WhereAbsent { Create, LeaveAbsent };

// Called once the keychain's items have changed. Without the file no read
// vouches for what it found, so a removal need not make one: a removal of the
// suite that signs out last leaves nothing of it behind.
void markSecretsWritten(WhereAbsent whereAbsent)
{
    {
        const std::lock_guard lock(g_lastSecretsMutex);
        g_lastSecrets.reset();
    }
    if (whereAbsent == WhereAbsent::LeaveAbsent && !QFileInfo::exists(secretsWrittenFile()))
        return;
    UserDefaults(kSecretsWrittenSuite).setValue(kWrittenKey, QUuid::createUuid().toString());
}

// One read of the keychain at a time, so that a read started ahead of the
// first need serves that need instead of running beside it.
std::mutex g_keychainReadMutex;

NotificationController::KeychainCredentials currentSecrets()
{
    const std::lock_guard reading(g_keychainReadMutex);
    // Looked at before the keychain: a change after this look shows at the next read.
    const QString stamp = secretsWrittenFile();
    const std::optional<FileIdentity> state = FileIdentity::of(stamp);
    {
        const std::lock_guard lock(g_lastSecretsMutex);
        if (g_lastSecrets && state && g_lastSecrets->stamp == stamp && g_lastSecrets->state == *state)
            return g_lastSecrets->secrets;
    }
    const NotificationController::KeychainCredentials secrets = NotificationController::getUserCredentialsFromKeyChain();
    const std::lock_guard lock(g_lastSecretsMutex);
    // A file changed within the file system's current tick may change again
    // without its times showing it: only a settled state vouches for the secrets.
    if (state && state->isSettled())
        g_lastSecrets = LastSecrets{stamp, *state, secrets};
    else
        g_lastSecrets.reset();
    return secrets;
}

SharedCredentials readCredentials(bool consume)
{
    const NotificationController::KeychainCredentials secrets =
        consume ? NotificationController::getUserCredentialsFromKeyChain() : currentSecrets();
    if (consume)
        NotificationController::removeUserCredentialsFromKeyChain();

    SharedCredentials credentials;
    credentials.password = secrets.pwd;
    credentials.token = secrets.token;
    credentials.refreshToken = secrets.refreshTokenID;

    UserDefaults suite(NotificationController::credentialsSuiteName);
    const std::optional<QVariantMap> record = storedRecord(suite);
    if (!record)
        return credentials;
    credentials.server = entry(*record, kServerURL);
    credentials.userID = unscrambled(entry(*record, kUserID));
    credentials.loginType = entry(*record, kLoginType);
    credentials.checkInOption = entry(*record, kCheckInOptions);
    credentials.saveAndSync = entry(*record, kSaveAndSync);
    credentials.mailClient = entry(*record, kMailClient);
    if (consume)
        suite.removeObject(NotificationController::credentialsKey);
    return credentials;
}

// Stores a secret, or removes its item when the secret is empty (the sign-out
// publishes empty tokens). True when the keychain keeps what it was given.
bool keepSecret(const QString& account, const QString& secret)
{
    KeychainWrapper keychain;
    if (secret.isEmpty()) {
        keychain.deleteItem(account);
        return true;
    }
    return keychain.add(account, secret);
}

}  // namespace

bool NotificationController::NotifyUserCredentials(const QString& serverURL, const QString& userid,
                                                   const QString& pwd, const QString& logintype,
                                                   const QString& token, const QString& checkInOptions,
                                                   const QString& saveAndSync, const QString& defaultMailClient,
                                                   const QString& refreshTokenID, bool initial)
{
    if (serverURL.isEmpty())
        return false;
    setUserCredentialsToKeyChain(pwd, token, refreshTokenID, initial);

    const QVariantMap record{
        {kServerURL, serverURL},
        {kUserID, scrambled(userid)},
        {kPassword, QString()},
        {kLoginType, logintype},
        {kSessionID, QString()},
        {kCheckInOptions, checkInOptions},
        {kSaveAndSync, saveAndSync},
        {kMailClient, defaultMailClient},
        {kRefreshToken, QString()},
    };
    UserDefaults suite(credentialsSuiteName);
    if (!suite.isOpen())
        return false;
    // Each write goes to the suite's file at once, so the other programs' next read sees it.
    return suite.setValue(credentialsKey, record);
}

void NotificationController::SetCredentialsForAutomation(const QString& checkInOptions, const QString& serverUrl,
                                                         const QString& defaultMailClient)
{
    UserDefaults suite(credentialsSuiteName);
    std::optional<QVariantMap> record = storedRecord(suite);
    if (!record)
        return;
    record->insert(kCheckInOptions, checkInOptions);
    record->insert(kMailClient, defaultMailClient);
    record->insert(kServerURL, serverUrl);
    suite.setValue(credentialsKey, *record);
}

void NotificationController::readCredentialsAhead(QThreadPool& pool)
{
    // Only secrets read under a settled file serve a later read; without one the read would only be repeated.
    const std::optional<FileIdentity> state = FileIdentity::of(secretsWrittenFile());
    if (!state || !state->isSettled())
        return;
    pool.start([] { currentSecrets(); });
}

SharedCredentials NotificationController::GetUserCredentials2()
{
    return readCredentials(false);
}

SharedCredentials NotificationController::GetUserCredentials()
{
    return readCredentials(true);
}

bool NotificationController::setUserCredentialsToKeyChain(const QString& pwd, const QString& token,
                                                          const QString& refreshTokenID, bool /*initial*/)
{
    // Each secret is tried even when an earlier one failed, so none is left stale.
    const bool passwordKept = keepSecret(keychainItemKeyPassword, pwd);
    const bool tokenKept = keepSecret(keychainItemKeySessionID, token);
    const bool refreshTokenKept = keepSecret(keychainItemKeyRefreshToken, refreshTokenID);
    markSecretsWritten(WhereAbsent::Create);
    const bool kept = passwordKept && tokenKept && refreshTokenKept;
    if (!kept)
        CORVANE_LOG(QStringLiteral("No keychain is available: the password and the tokens of this session are "
                                   "kept in this program's memory only"),
                    LogLevel::Error, kTag);
    return kept;
}

NotificationController::KeychainCredentials NotificationController::getUserCredentialsFromKeyChain()
{
    const TimingMarks::Span span("keychain");
    KeychainWrapper keychain;
    return {keychain.find(keychainItemKeyPassword).value_or(QString()),
            keychain.find(keychainItemKeySessionID).value_or(QString()),
            keychain.find(keychainItemKeyRefreshToken).value_or(QString())};
}

bool NotificationController::removeUserCredentialsFromKeyChain()
{
    KeychainWrapper keychain;
    for (const QString& account : {keychainItemKeyPassword, keychainItemKeySessionID, keychainItemKeyRefreshToken})
        keychain.deleteItem(account);
    markSecretsWritten(WhereAbsent::LeaveAbsent);
    return !keychain.find(keychainItemKeyPassword) && !keychain.find(keychainItemKeySessionID)
        && !keychain.find(keychainItemKeyRefreshToken);
}
