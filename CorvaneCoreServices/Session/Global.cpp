/*
 * Holds the process-wide session in file-local storage: the texts in one struct behind one mutex,
 * the switches and choices in separate atomics. A load runs from the shared record through the
 * setters, which turn raw texts into enumeration values and drop the session token cookie when the
 * user id or access token changes. Each token carries two counters, its settings and those the
 * shared record has seen, and comparing them shows whether this process holds a token the record
 * does not know yet. The settings object is built at its first use, and a process reset only marks
 * it stale, so it reloads at the next request.
 */
#include "Session/Global.h"

#include "Platform/CookieJar.h"
#include "Platform/ProgramIdentity.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/LoginManagerAccess.h"
#include "Session/SessionTokens.h"
#include "Session/SharedCredentialsReader.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

const QString kAgentBundleIdentifier = QStringLiteral("com.corvane.vellagent");
const QString kDefaultApplicationName = QStringLiteral("Corvane Agent (Mac)");

// The initial values here are also the reset state, since resetProcessState() assigns a fresh
// Texts over the old one.
struct Texts {
    QString serverURL;
    QString userID;
    QString password;
    QString samlToken;
    QString refreshToken;
    QString fullUserName;
    QString serverName;
    QString applicationName;
    QString subSystem = QStringLiteral("com.corvane.VellAgent");
    QString category = QStringLiteral("corvaneVellAgent");
    // Each setting of a token counts, also one that keeps its value: a
    // sign-out empties tokens that may be empty here already.
    std::uint64_t samlTokenSettings = 0;
    std::uint64_t refreshTokenSettings = 0;
    // The settings that the shared record has seen: read from it or handed to it.
    std::uint64_t samlTokenSettled = 0;
    std::uint64_t refreshTokenSettled = 0;
};

// Guards every member of g_texts, counters included. It is not recursive, so code that holds it
// must not call readText() or writeText().
std::mutex g_textsMutex;
Texts g_texts;

std::atomic<LoginType> g_typeOfLogin{LoginType::SAML};
std::atomic<CheckInOptions> g_checkInOptionsType{CheckInOptions::NewVersion};
std::atomic<MailClient> g_defaultMailClient{MailClient::DefaultMailClient};
std::atomic<bool> g_saveAndSync{false};
std::atomic<bool> g_permanentlyDelete{false};
std::atomic<bool> g_deleteOriginalMessageAfterFiling{false};
std::atomic<bool> g_loggingEnabled{false};
std::atomic<bool> g_stressTestLogsEnabled{true};
std::atomic<LogLevel> g_logLevel{LogLevel::Info};

// Set by resetProcessState(): the settings object reloads at its next use.
std::atomic<bool> g_configurationStale{false};

// One reader serves all texts through a pointer to member. The returned copy is made before the
// lock is released, so a later write cannot alter it.
QString readText(QString Texts::*member)
{
    const std::lock_guard lock(g_textsMutex);
    return g_texts.*member;
}

// Whether the text changed. A token counts its settings in `settings`.
bool writeText(QString Texts::*member, QString value, std::uint64_t Texts::*settings = nullptr)
{
    bool changed = false;
    {
        const std::lock_guard lock(g_textsMutex);
        // The comparison has to come before the swap, after which `value` holds the old text. A
        // null and an empty QString compare equal, so emptying an empty text is no change.
        changed = g_texts.*member != value;
        (g_texts.*member).swap(value);
        // Counted under the same lock as the swap, so held() never sees a new token with an old
        // count. Texts that are not tokens pass no counter.
        if (settings)
            ++(g_texts.*settings);
    }
    // The old text is released here, outside the lock.
    return changed;
}

// The members that name the session's server and user are never emptied by a setter.
bool replaceUnlessEmpty(QString Texts::*member, const QString& value)
{
    // An empty value stops here and returns false, so a caller that drops cookies on a change
    // leaves them alone.
    return !value.isEmpty() && writeText(member, value);
}

// A token cookie in the process's jar stands for one sign-in of one user: once
// the token is emptied or replaced, or another user signs in, it would carry a
// revoked token, or another user's, with the next requests.
void forgetTokenCookies(bool sessionChanged)
{
    if (sessionChanged)
        CookieJar::shared().removeNamed(CookieJar::SessionTokenName);
}

}  // namespace

QString Global::ServerURL() { return readText(&Texts::serverURL); }
void Global::setServerURL(const QString& value) { replaceUnlessEmpty(&Texts::serverURL, value); }
QString Global::UserID() { return readText(&Texts::userID); }
void Global::setUserID(const QString& value) { forgetTokenCookies(replaceUnlessEmpty(&Texts::userID, value)); }
QString Global::Password() { return readText(&Texts::password); }
void Global::setPassword(const QString& value) { replaceUnlessEmpty(&Texts::password, value); }
QString Global::SAMLToken() { return readText(&Texts::samlToken); }
void Global::setSAMLToken(const QString& value)
{
    // Setting the same token again raises its counter but keeps the cookies, because only a
    // different text counts as a change.
    forgetTokenCookies(writeText(&Texts::samlToken, value, &Texts::samlTokenSettings));
}
QString Global::RefreshToken() { return readText(&Texts::refreshToken); }
void Global::setRefreshToken(const QString& value)
{
    // The result is ignored: a new refresh token alone leaves the cookies in place.
    writeText(&Texts::refreshToken, value, &Texts::refreshTokenSettings);
}
LoginType Global::TypeOfLogin() { return g_typeOfLogin; }
void Global::setTypeOfLogin(LoginType value) { g_typeOfLogin = value; }
CheckInOptions Global::CheckInOptionsType() { return g_checkInOptionsType; }
void Global::setCheckInOptionsType(CheckInOptions value) { g_checkInOptionsType = value; }
MailClient Global::DefaultMailClient() { return g_defaultMailClient; }
void Global::setDefaultMailClient(MailClient value) { g_defaultMailClient = value; }
bool Global::SaveAndSync() { return g_saveAndSync; }
void Global::setSaveAndSync(bool value) { g_saveAndSync = value; }

QString Global::FullUserName() { return readText(&Texts::fullUserName); }
void Global::setFullUserName(const QString& value) { replaceUnlessEmpty(&Texts::fullUserName, value); }
QString Global::ServerName() { return readText(&Texts::serverName); }
void Global::setServerName(const QString& value) { writeText(&Texts::serverName, value); }
bool Global::PermanentlyDelete() { return g_permanentlyDelete; }
void Global::setPermanentlyDelete(bool value) { g_permanentlyDelete = value; }
bool Global::DeleteOriginalMessageAfterFiling() { return g_deleteOriginalMessageAfterFiling; }
void Global::setDeleteOriginalMessageAfterFiling(bool value) { g_deleteOriginalMessageAfterFiling = value; }

bool Global::LoggingEnabled() { return g_loggingEnabled; }
void Global::setLoggingEnabled(bool value) { g_loggingEnabled = value; }
bool Global::StressTestLogsEnabled() { return g_stressTestLogsEnabled; }
void Global::setStressTestLogsEnabled(bool value) { g_stressTestLogsEnabled = value; }
LogLevel Global::logLevel() { return g_logLevel; }
void Global::setLogLevel(LogLevel value) { g_logLevel = value; }

QString Global::ApplicationName()
{
    // Looks for a name in three steps: the one set, the one from the program's identity, then the
    // built-in default. Setting the empty text therefore returns to the identity's name.
    const QString name = readText(&Texts::applicationName);
    if (!name.isEmpty())
        return name;
    const QString identityName = ProgramIdentity::applicationName();
    return identityName.isEmpty() ? kDefaultApplicationName : identityName;
}

void Global::setApplicationName(const QString& value) { writeText(&Texts::applicationName, value); }
QString Global::SubSystem() { return readText(&Texts::subSystem); }
void Global::setSubSystem(const QString& value) { writeText(&Texts::subSystem, value); }
QString Global::Category() { return readText(&Texts::category); }
void Global::setCategory(const QString& value) { writeText(&Texts::category, value); }

void Global::GetUserCredentials()
{
    const SharedCredentials shared = SharedCredentialsReader::read();
    // Logs the values held before this load; those just read are stored only by the call below.
    CORVANE_LOG(QStringLiteral("**Server URL - %1 CheckInOptions - %2  MailClient - %3")
                    .arg(ServerURL())
                    .arg(rawValue(CheckInOptionsType()))
                    .arg(rawValue(DefaultMailClient())),
                LogLevel::Info, "");
    takeUserCredentials(shared);
}

void Global::takeUserCredentials(const SharedCredentials& shared)
{
    // An empty server, user id or password in the record keeps the value held here, while the
    // tokens, login type and options below are overwritten in every case.
    setServerURL(shared.server.trimmed());
    setUserID(shared.userID.trimmed());
    // A password may begin or end with blanks; it is taken as it is.
    setPassword(shared.password);
    setTypeOfLogin(getTypeOfLogin(shared.loginType));
    setSAMLToken(shared.token.trimmed());
    setRefreshToken(shared.refreshToken.trimmed());
    setCheckInOptionsType(getCheckInOptions(shared.checkInOption));
    setDefaultMailClient(getMailClient(shared.mailClient));
    // Only the exact lower-case text "true" switches this on; "True", "1" or an empty text
    // switches it off.
    setSaveAndSync(shared.saveAndSync == QLatin1String("true"));
    // The setters above counted these tokens as new settings although they came from the record.
    // Settling them keeps held() from reporting them as unknown to it. held() has released the
    // lock before settle() takes it.
    SessionTokens::settle(SessionTokens::held());
}

HeldSessionTokens SessionTokens::held()
{
    // Tokens, flags and counters are taken under one lock, so they belong together. With 3
    // settings and 2 settled the flag is true: the last setting has not reached the record.
    const std::lock_guard lock(g_textsMutex);
    return {g_texts.samlToken,
            g_texts.refreshToken,
            g_texts.samlTokenSettings != g_texts.samlTokenSettled,
            g_texts.refreshTokenSettings != g_texts.refreshTokenSettled,
            g_texts.samlTokenSettings,
            g_texts.refreshTokenSettings};
}

void SessionTokens::settle(const HeldSessionTokens& tokens)
{
    const std::lock_guard lock(g_textsMutex);
    // The maximum keeps a late call with an older snapshot from lowering the mark: 5 settled and a
    // snapshot of 3 stays 5. A token set after the snapshot was taken, say setting 6 against a
    // snapshot of 5, still counts as unsettled.
    g_texts.samlTokenSettled = std::max(g_texts.samlTokenSettled, tokens.accessSettings);
    g_texts.refreshTokenSettled = std::max(g_texts.refreshTokenSettled, tokens.refreshSettings);
}

CorvaneConfiguration& Global::Config()
{
    static CorvaneConfiguration configuration;
    // Just made, it is loaded already, whatever a reset asked before.
    [[maybe_unused]] static const bool madeFresh = g_configurationStale.exchange(false);
    // The exchange clears the mark as it reads it, so of several threads arriving together only
    // one starts the object afresh.
    if (g_configurationStale.exchange(false))
        configuration.startAfresh();
    configuration.loadAgainIfMended();
    return configuration;
}

void Global::resetProcessState()
{
    {
        const std::lock_guard lock(g_textsMutex);
        // The counters return to 0 along with the texts, so neither token counts as unsettled
        // afterwards.
        g_texts = Texts{};
    }
    // These values repeat the initialisers of the atomics above; a changed default has to be
    // changed in both places.
    g_typeOfLogin = LoginType::SAML;
    g_checkInOptionsType = CheckInOptions::NewVersion;
    g_defaultMailClient = MailClient::DefaultMailClient;
    g_saveAndSync = false;
    g_permanentlyDelete = false;
    g_deleteOriginalMessageAfterFiling = false;
    g_loggingEnabled = false;
    g_stressTestLogsEnabled = true;
    g_logLevel = LogLevel::Info;
    forgetDownloadDirectory();
    CookieJar::shared().removeAll();
    // The object itself is not touched here, so references from Config() stay valid; the reload
    // happens inside the next Config() call.
    g_configurationStale = true;
}

void Global::clearPassword() { writeText(&Texts::password, QString()); }

void Global::clear()
{
    // Writes directly because setUserID() would ignore the empty text. The cookies go only if a
    // user id was held; the tokens themselves stay.
    forgetTokenCookies(writeText(&Texts::userID, QString()));
    for (QString Texts::*member : {&Texts::password, &Texts::fullUserName})
        writeText(member, QString());
}

QString Global::getTypeOfLoginDescription(LoginType index)
{
    switch (index) {
    case LoginType::Network: return QStringLiteral("Network");
    case LoginType::SAML: return QStringLiteral("SAML");
    case LoginType::Explicit: return QStringLiteral("Explicit");
    case LoginType::None: break;
    }
    // Reached for None and also for a value outside the enumeration, so the result is never empty.
    return QStringLiteral("None");
}

LoginType Global::getTypeOfLogin(long long index)
{
    // A number that matches no login type gives None.
    return fromRawValue<LoginType>(index).value_or(LoginType::None);
}

LoginType Global::getTypeOfLogin(const QString& typeofLogin)
{
    // Compares with the texts of getTypeOfLoginDescription(), so both directions share one
    // spelling. Letter case counts: "SAML" is found, "saml" gives None.
    for (const LoginType type : {LoginType::Network, LoginType::SAML, LoginType::Explicit}) {
        if (typeofLogin == getTypeOfLoginDescription(type))
            return type;
    }
    return LoginType::None;
}

QString Global::getCheckInOptions(long long index)
{
    // Numbers from 1 to 3 come back as text; others, such as 0 or 4, become "2", which the
    // overload below reads as NewVersion.
    return index >= 1 && index <= 3 ? QString::number(index) : QStringLiteral("2");
}

CheckInOptions Global::getCheckInOptions(const QString& checkInOptions)
{
    if (checkInOptions == QLatin1String("1"))
        return CheckInOptions::ReplaceOriginal;
    if (checkInOptions == QLatin1String("3"))
        return CheckInOptions::NewDocument;
    // Covers "2" as well as empty and unknown texts. The match is exact, so " 1" with a blank also
    // ends here.
    return CheckInOptions::NewVersion;
}

QString Global::getMailClient(long long index)
{
    // 1 needs no test of its own, since it shares its result with the numbers out of range.
    return index == 2 || index == 3 ? QString::number(index) : QStringLiteral("1");
}

MailClient Global::getMailClient(const QString& mailClient)
{
    if (mailClient == QLatin1String("2"))
        return MailClient::AppleMail;
    if (mailClient == QLatin1String("3"))
        return MailClient::MicrosoftOutlook;
    // "1", an empty text and unknown texts all mean the default client.
    return MailClient::DefaultMailClient;
}

QString Global::getServerName()
{
    const QString server = ServerURL();
    const auto loginManager = LoginManagerAccess::installed();
    const QString name = loginManager ? loginManager->getServerName() : server;
    // With "HostA" in the session and "hosta" from the login manager the result is "HostA"; a name
    // that differs in more than case is returned as the login manager gives it. With no login
    // manager installed both sides are the session's server.
    return server.compare(name, Qt::CaseInsensitive) == 0 ? server : name;
}

bool Global::isCorvaneAgent()
{
    return ProgramIdentity::bundleIdentifier().compare(kAgentBundleIdentifier, Qt::CaseInsensitive) == 0;
}
