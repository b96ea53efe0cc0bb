/*
 * Holds the program's settings in memory, loaded from the user's configuration plist and the error
 * code plist, and passes server, mail client and check-in option on to Global. A load copies the
 * current settings, fills the copy and swaps it in under `m_mutex`, so the getters do not see a
 * half-read file. After that it compares the configured server with the one in use and ends the
 * old session if they differ. A file that cannot be used is remembered with its state, and
 * loadAgainIfMended() loads again once that state has changed. Files, the login manager and Global
 * are dealt with outside the lock, as they may read settings themselves.
 */
#include "Session/CorvaneConfiguration.h"

#include "Platform/Folders.h"
#include "Platform/PlistValue.h"
#include "Platform/TimingMarks.h"
#include "Platform/URLSession.h"
#include "Session/ConfigurationFile.h"
#include "Session/DamagedConfiguration.h"
#include "Session/Global.h"
#include "Session/LoginManagerAccess.h"
#include "Session/OncePerFileState.h"

#include <QFileInfo>

#include <utility>

namespace {

using Settings = CorvaneConfiguration::Settings;

// This helper and the three after it read one key and return `absent` when PlistValue has no value
// for it. The fallback is thus written beside each key in the loading code.
QString text(const QVariantMap& values, const char* key, const QString& absent)
{
    return PlistValue::stringValue(values, QString::fromUtf8(key)).value_or(absent);
}

bool boolean(const QVariantMap& values, const char* key, bool absent)
{
    return PlistValue::booleanValue(values, QString::fromUtf8(key)).value_or(absent);
}

long long integer(const QVariantMap& values, const char* key, long long absent)
{
    return PlistValue::integerValue(values, QString::fromUtf8(key)).value_or(absent);
}

double real(const QVariantMap& values, const char* key, double absent)
{
    return PlistValue::realValue(values, QString::fromUtf8(key)).value_or(absent);
}

// Numbers outside an enumeration give the session's own default option.
CheckInOptions checkInOption(long long number)
{
    // Files can hold any number, so the raw value is kept in the settings and converted here, at
    // the point of use.
    return fromRawValue<CheckInOptions>(number).value_or(CheckInOptions::NewVersion);
}

MailClient mailClient(long long number)
{
    return fromRawValue<MailClient>(number).value_or(MailClient::DefaultMailClient);
}

// Fills most of the settings with the file's value or a fixed default. As a default is assigned
// too, a key deleted from the file goes back to its default at the next load instead of keeping
// the earlier value.
void readRemainingKeys(const QVariantMap& values, Settings& s)
{
    if (const std::optional<QString> apiVersion = PlistValue::stringValue(values, QStringLiteral("Api Version"))) {
        s.apiVersion = *apiVersion;
        // Keeps ApiVersion() from asking the login manager: a version in the file has precedence.
        s.apiVersionFromFile = true;
    } else {
        // Asked of the login manager at the next read: making it here would
        // re-enter the session set-up that is loading this object.
        s.apiVersionFromFile = false;
        // Cleared on each load without the key, so that ApiVersion() asks again. `apiVersion`
        // itself keeps its earlier text, which is what ApiVersion() returns while the login
        // manager has no answer.
        s.apiVersionAsked = false;
    }
    s.crashlytics = boolean(values, "Crashlytics", false);
    s.defaultDocumentClass = text(values, "Default Document Class", QStringLiteral("DOC"));
    s.defaultEmailClass = text(values, "Default Email Class", QStringLiteral("E-MAIL"));
    s.firmID = text(values, "FirmID", QStringLiteral("CORV"));
    s.filingStatus = text(values, "Filing Status", QString());
    s.developerMode = boolean(values, "Developer Mode", false);
    s.enableLogging = boolean(values, "Enable Logging", true);
    s.offlineFiling = boolean(values, "Offline Filing", false);
    s.runConfigurationMode = boolean(values, "Run-Configuration-Mode", false);
    s.refreshFooter = boolean(values, "Refresh Footer", false);
    s.markEmailsAsFiled = boolean(values, "Mark Emails as Filed", true);
    // Uses the same function as Global::getLogLevel(), so the rule for a missing or odd level
    // exists in one place.
    s.logLevel = ConfigurationFile::logLevelValue(values);
    s.clearLock = boolean(values, "Clear Lock", false);
    s.chromeBrowserAuthentication = boolean(values, "Enable Chrome Browser Authentication", false);
    s.maxRetryCount = integer(values, "Maximum Retry Count", 30);
    s.networkErrorNotificationInterval = real(values, "Network Error Notification Interval", 120.0);
    s.loginTimeoutInterval = real(values, "Login Timeout Interval", 300.0);
    s.pollingInterval = real(values, "Polling Interval", 0.5);
    s.traceEventListeningInterval = real(values, "Trace Listener Event Log Interval", 20.0);
    s.timeOutInterval = real(values, "TimeOut Interval", 40.0);
    s.systemProfilerTimeOut = real(values, "System Profiler TimeOut", 1.0);
    s.enableRetry = boolean(values, "Enable Retry", false);
    s.intervalBetweenRetryAttempts = real(values, "Interval between Retry Attempts", 180.0);
    s.attachmentFilenameFormat =
        text(values, "Attachment Filename Format",
             QStringLiteral("{cvProfileDescription}({cvProfileDocNum}.{cvProfileVersion}).{cvProfileExtension}"));
    s.enableSchedulerUpdate = boolean(values, "Enable Scheduler Update", false);
    s.schedulerInterval = real(values, "Scheduler Interval", 43200.0);
    s.closeBrowserWindow = boolean(values, "Close Browser Window", true);
    s.clientID = text(values, "ClientID", QStringLiteral("VellforMac"));
    s.maximumRetryAttempts = integer(values, "Maximum Retry Attempts", 30);
    s.defaultFeedURL = text(values, "defaultFeedUrl", QString());
    s.defaultOfficeURL = text(values, "outlookUrl", QString());
    s.updateCheckInterval = integer(values, "updateCheckInterval", 86400);
    // A missing footer becomes an empty dictionary, which the next test treats like a footer that
    // is present but empty.
    s.customFooter = PlistValue::dictionaryValue(values, QStringLiteral("Custom Footer")).value_or(QVariantMap());
    // The four text settings are read from the inner dictionary, not from the top level. Without a
    // footer they are not assigned, so they keep what the settings held before this load.
    if (!s.customFooter.isEmpty()) {
        s.fontName = text(s.customFooter, "Font", QStringLiteral("Calibri"));
        s.fontSize = text(s.customFooter, "Font Size", QStringLiteral("11"));
        s.alignment = text(s.customFooter, "Alignment", QStringLiteral("Left"));
        s.format = text(s.customFooter, "Format", QStringLiteral("docname:docnum.version"));
    }
}

// A new configured server ends the old session: its tokens and its password
// must never reach the new server.
void resetSessionFor(const Settings& s)
{
    // Nothing is reset for an empty address, for the default server or for the server already in
    // use. The comparison with the default ignores case, but the one with the current server does
    // not, so "Vell" after "vell" counts as a new server.
    if (s.serverURL.isEmpty() || s.serverURL.compare(CorvaneConfiguration::DefaultServerURL, Qt::CaseInsensitive) == 0 ||
        s.serverURL == Global::ServerURL())
        return;
    CORVANE_LOG(QStringLiteral("Server URL - %1 Global Server URL - %2").arg(s.serverURL, Global::ServerURL()),
                LogLevel::Info, "");
    CORVANE_LOG(QStringLiteral("Resetting serverURL"), LogLevel::Info, "");
    // Tokens, password and network session are cleared before setServerURL(), so the new address
    // is at no moment paired with the old credentials.
    Global::setSAMLToken(QString());
    Global::setRefreshToken(QString());
    Global::clearPassword();
    URLSession::shared().startAfresh();
    Global::setServerURL(s.serverURL);
    Global::setDefaultMailClient(mailClient(s.defaultEmailClientConfiguration));
    Global::setCheckInOptionsType(checkInOption(s.defaultCheckInOption));
    // Read back from Global rather than from `s`, so the log shows the options in force after
    // unknown numbers were replaced by defaults.
    const long long m = rawValue(Global::DefaultMailClient());
    const long long c = rawValue(Global::CheckInOptionsType());
    CORVANE_LOG(QStringLiteral("Updating user defaults with {Server:-%1 MailClient:-%2 CheckInOptionsType:-%3}")
                    .arg(Global::ServerURL())
                    .arg(m)
                    .arg(c),
                LogLevel::Info, "");
    // Comes last, when server, mail client and check-in option are all in place for whoever takes
    // over the session.
    Global::handOverSession();
}

// Marks a load under way for its length, so a read of a setting during the
// load (through Global::Config()) takes the values as they are.
class LoadUnderWay {
public:
    // exchange() sets the flag and tells in the same step whether it was set before. If a load
    // starts inside another, the inner guard gets true back and is not the outermost.
    explicit LoadUnderWay(std::atomic<bool>& loading) : m_loading(loading), m_outermost(!loading.exchange(true)) {}
    ~LoadUnderWay()
    {
        // An inner guard leaves the flag set. Clearing it there would let loadAgainIfMended()
        // start another load while the outer one is still running.
        if (m_outermost)
            m_loading = false;
    }
    // A copy would clear the flag a second time, possibly during a later load.
    LoadUnderWay(const LoadUnderWay&) = delete;
    LoadUnderWay& operator=(const LoadUnderWay&) = delete;

private:
    // Refers to the owner's flag, which has to outlive the guard.
    std::atomic<bool>& m_loading;
    bool m_outermost;
};

}  // namespace

// The file is read during construction, so code reached from loadConfig() may find this object
// still being built.
CorvaneConfiguration::CorvaneConfiguration() { loadConfig(); }

// The plain getters name the member they want and leave the access to get(). ApiVersion() is the
// exception, since its value may have to be fetched first.
QString CorvaneConfiguration::ServerURL() const { return get(&Settings::serverURL); }
QVariantMap CorvaneConfiguration::ErrorCodeMap() const { return get(&Settings::errorCodeMap); }
long long CorvaneConfiguration::DefaultEmailClientConfiguration() const
{
    return get(&Settings::defaultEmailClientConfiguration);
}
long long CorvaneConfiguration::DefaultCheckInOption() const { return get(&Settings::defaultCheckInOption); }

// Gives the version from the file or, failing that, from the login manager, whose answer is kept
// for later calls. The lock is taken twice, with the question in between.
QString CorvaneConfiguration::ApiVersion() const
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_settings.apiVersionFromFile || m_settings.apiVersionAsked)
            return m_settings.apiVersion;
    }
    // Asked outside the lock: the login manager may read this object while it starts.
    const auto loginManager = LoginManagerAccess::installed();
    // With no login manager installed, or no answer from it, nothing is stored and
    // `apiVersionAsked` stays false. The next call then tries again.
    const std::optional<QString> found = loginManager ? loginManager->API_Version() : std::nullopt;
    const std::lock_guard lock(m_mutex);
    // Tested again because a load may have finished while the lock was free. A version it found in
    // the file must not be overwritten by the login manager's.
    if (!m_settings.apiVersionFromFile && found && !found->isEmpty()) {
        m_settings.apiVersion = *found;
        m_settings.apiVersionAsked = true;
    }
    return m_settings.apiVersion;
}

bool CorvaneConfiguration::ChromeBrowserAuthentication() const { return get(&Settings::chromeBrowserAuthentication); }
bool CorvaneConfiguration::CrashLytics() const { return get(&Settings::crashlytics); }
QString CorvaneConfiguration::FirmID() const { return get(&Settings::firmID); }
QString CorvaneConfiguration::FilingStatus() const { return get(&Settings::filingStatus); }
QString CorvaneConfiguration::DefaultDocumentClass() const { return get(&Settings::defaultDocumentClass); }
QString CorvaneConfiguration::DefaultEmailClass() const { return get(&Settings::defaultEmailClass); }
bool CorvaneConfiguration::DeveloperMode() const { return get(&Settings::developerMode); }
bool CorvaneConfiguration::EnableLogging() const { return get(&Settings::enableLogging); }
bool CorvaneConfiguration::OfflineFiling() const { return get(&Settings::offlineFiling); }
bool CorvaneConfiguration::RunConfigurationMode() const { return get(&Settings::runConfigurationMode); }
bool CorvaneConfiguration::ClearLock() const { return get(&Settings::clearLock); }
long long CorvaneConfiguration::ZuvEruviroLogLevel() const { return get(&Settings::logLevel); }
long long CorvaneConfiguration::MaxRetryCount() const { return get(&Settings::maxRetryCount); }
double CorvaneConfiguration::NetworkErrorNotificationInterval() const
{
    return get(&Settings::networkErrorNotificationInterval);
}
double CorvaneConfiguration::LoginTimeOutInterval() const { return get(&Settings::loginTimeoutInterval); }
bool CorvaneConfiguration::PermanentlyDelete() const { return get(&Settings::permanentlyDelete); }
double CorvaneConfiguration::PollingInterval() const { return get(&Settings::pollingInterval); }
QStringList CorvaneConfiguration::SupportedOfficeTypes() const { return get(&Settings::supportedOfficeTypes); }
double CorvaneConfiguration::TimeOutInterval() const { return get(&Settings::timeOutInterval); }
double CorvaneConfiguration::SystemProfilerTimeOut() const { return get(&Settings::systemProfilerTimeOut); }
double CorvaneConfiguration::TraceEventListeningInterval() const { return get(&Settings::traceEventListeningInterval); }
QString CorvaneConfiguration::DefaultFeedURL() const { return get(&Settings::defaultFeedURL); }
QString CorvaneConfiguration::DefaultOfficeURL() const { return get(&Settings::defaultOfficeURL); }
long long CorvaneConfiguration::UpdateCheckInterval() const { return get(&Settings::updateCheckInterval); }
QVariantMap CorvaneConfiguration::CustomFooter() const { return get(&Settings::customFooter); }
QString CorvaneConfiguration::FontName() const { return get(&Settings::fontName); }
QString CorvaneConfiguration::FontSize() const { return get(&Settings::fontSize); }
QString CorvaneConfiguration::Alignment() const { return get(&Settings::alignment); }
QString CorvaneConfiguration::Format() const { return get(&Settings::format); }
bool CorvaneConfiguration::RefreshFooter() const { return get(&Settings::refreshFooter); }
bool CorvaneConfiguration::MarkEmailsAsFiled() const { return get(&Settings::markEmailsAsFiled); }
bool CorvaneConfiguration::EnableRetry() const { return get(&Settings::enableRetry); }
long long CorvaneConfiguration::MaximumRetryAttempts() const { return get(&Settings::maximumRetryAttempts); }
double CorvaneConfiguration::IntervalBetweenRetryAttempts() const
{
    return get(&Settings::intervalBetweenRetryAttempts);
}
QString CorvaneConfiguration::AttachmentFilenameFormat() const { return get(&Settings::attachmentFilenameFormat); }
bool CorvaneConfiguration::EnableSchedulerUpdate() const { return get(&Settings::enableSchedulerUpdate); }
double CorvaneConfiguration::SchedulerInterval() const { return get(&Settings::schedulerInterval); }
bool CorvaneConfiguration::CloseBrowserWindow() const { return get(&Settings::closeBrowserWindow); }
QString CorvaneConfiguration::ClientID() const { return get(&Settings::clientID); }

// Returns a copy made under the lock, so its fields belong together. It does not follow later
// changes.
CorvaneConfiguration::Settings CorvaneConfiguration::snapshot() const
{
    const std::lock_guard lock(m_mutex);
    return m_settings;
}

void CorvaneConfiguration::replace(Settings settings)
{
    {
        // Swapping keeps the time under the lock short, and the old settings end up in the
        // parameter.
        const std::lock_guard lock(m_mutex);
        std::swap(m_settings, settings);
    }
    // The old values are released here, outside the lock.
}

// Stores what was found and returns what was there before. loadConfig() uses this to log a
// recovery once: storing nothing over a remembered file returns that file, and the next good load
// gets nothing back.
std::optional<CorvaneConfiguration::BrokenFile> CorvaneConfiguration::exchangeBrokenFile(
    std::optional<BrokenFile> found)
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_brokenFile, std::move(found));
}

// Reads the files, publishes the settings and then applies them to Global. When the user's file is
// missing or cannot be used, the settings from before stay in force and the session is left alone.
void CorvaneConfiguration::loadConfig()
{
    const TimingMarks::Span span("configuration");
    // Stands ahead of the work below, so a setting read by any of it does not set off a second
    // load. It also covers the early return.
    const LoadUnderWay loading(m_loading);
    CORVANE_LOG(QStringLiteral("Begin loadConfig"), LogLevel::Info, "");
    if (!ConfigurationFile::ensureUserFile())
        return;
    // Has to come before the snapshot() below. It puts its map into the current settings, and the
    // snapshot carries the map along; done between snapshot() and replace(), it would be
    // overwritten.
    setErrorCodePlist();

    const QString path = Global::getConfigurationFilePath();
    // Taken before the read, so a change made while it reads makes a state of its own.
    const QString state = OncePerFileState::stateOf(path);
    const ConfigurationFile::Contents contents = ConfigurationFile::read(path);
    if (contents.state == ConfigurationFile::State::Read) {
        if (exchangeBrokenFile(std::nullopt))
            CORVANE_LOG(QStringLiteral("The configuration file %1 can be used again: its settings apply from now on; "
                                       "what this program read once as it started is taken at the next start")
                            .arg(path),
                        LogLevel::Info, "CRE:GBL");
        const QVariantMap& values = contents.values;
        // Built on the current settings because this file does not supply all of them: the error
        // code map, for one, comes from another file.
        Settings next = snapshot();
        next.defaultCheckInOption = integer(values, "CheckIn Default", 2);
        next.defaultEmailClientConfiguration = integer(values, "Email Client Configuration", 1);
        next.serverURL = text(values, "ServerURL", QString());
        if (!next.serverURL.isEmpty())
            next.serverURL = trimProtocols(next.serverURL);
        CORVANE_LOG(QStringLiteral("Server URL - %1").arg(next.serverURL), LogLevel::Info, "");
        readRemainingKeys(values, next);
        // Passes a copy, as `next` is still needed below. It must be published by now because
        // loadPreferences() takes its own snapshot.
        replace(next);

        Global::GetUserCredentials();
        // Must run before loadPreferences(). That one sets Global's server to the configured one,
        // after which the two would compare equal and the old tokens would survive a change of
        // server.
        resetSessionFor(next);
        loadPreferences();
    } else if (contents.state != ConfigurationFile::State::Missing) {
        // Remembers the state from before the read. If the file was mended while it was being
        // read, its state already differs, and loadAgainIfMended() picks it up.
        exchangeBrokenFile(BrokenFile{path, state});
        // A plist without a dictionary at its top is remembered as broken like the others, but it
        // is neither logged nor reported to the user here.
        if (contents.state != ConfigurationFile::State::NotDictionary) {
            CORVANE_LOG(QStringLiteral("Error while retriving data from configuration plist file ::- ") +
                            contents.error,
                        LogLevel::Error, "");
            DamagedConfiguration::tell(path, contents.error);
        }
    }
    CORVANE_LOG(QStringLiteral("End loadConfig"), LogLevel::Info, "");
}

// Cheap when there is nothing to do: without a remembered file it returns before touching the
// disk. With one, it compares the file's present state with the remembered one and loads again
// only if they differ.
void CorvaneConfiguration::loadAgainIfMended()
{
    // A load under way reads settings itself, and loading again from there would nest without end.
    if (m_loading)
        return;
    QString path;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_brokenFile)
            return;
        // Copied so that the file can be examined after the lock is released.
        path = m_brokenFile->path;
    }
    const QString state = OncePerFileState::stateOf(path);
    {
        // Taken as seen: a load that stops before it reads the file loads again only after the next change.
        const std::lock_guard lock(m_mutex);
        // Checked again, since another thread may have been here meanwhile. If two threads see the
        // same new state, the first stores it and loads, and the second finds it equal and leaves.
        if (!m_brokenFile || m_brokenFile->state == state)
            return;
        m_brokenFile->state = state;
    }
    // Called without the lock, because loadConfig() takes `m_mutex` itself through snapshot(),
    // replace() and exchangeBrokenFile().
    loadConfig();
}

// Loads on top of the current settings, so they survive if the file cannot be used. startAfresh()
// throws them away first.
void CorvaneConfiguration::reInitialize() { loadConfig(); }

void CorvaneConfiguration::startAfresh()
{
    // Until the load below has finished, readers get the default settings. They also remain if the
    // load finds no usable file.
    replace(Settings{});
    // Forgets the broken file along with the settings, so a good load afterwards is not logged as
    // a recovery.
    exchangeBrokenFile(std::nullopt);
    loadConfig();
}

// Passes the loaded options to Global. An empty or blank server leaves Global's address as it is,
// while the two options are set in any case.
void CorvaneConfiguration::loadPreferences()
{
    const Settings s = snapshot();
    if (const QString server = s.serverURL.trimmed(); !server.isEmpty())
        Global::setServerURL(server);
    Global::setCheckInOptionsType(checkInOption(s.defaultCheckInOption));
    Global::setDefaultMailClient(mailClient(s.defaultEmailClientConfiguration));
}

QString CorvaneConfiguration::trimProtocols(const QString& server)
{
    QString result = server;
    if (result.toLower().startsWith(QStringLiteral("https://")))
        result = result.mid(8).trimmed();
    if (result.toLower().startsWith(QStringLiteral("http://")))
        result = result.mid(7).trimmed();
    return result;
}

QString CorvaneConfiguration::getErrorCodeMapPlistPath()
{
    return Folders::productSupport() + QStringLiteral("/Configuration/com.corvane.errorcode.plist");
}

// Loads the map of error codes from the product's folder. Whatever goes wrong, the map from before
// stays, and the main configuration is loaded all the same.
void CorvaneConfiguration::setErrorCodePlist()
{
    const QString path = getErrorCodeMapPlistPath();
    if (!QFileInfo::exists(path)) {
        CORVANE_LOG(QStringLiteral("ResultProccessor errorCodePlistPath does not exist"), LogLevel::Warning,
                    "CICOM");
        return;
    }
    const ConfigurationFile::Contents contents = ConfigurationFile::read(path);
    if (contents.state == ConfigurationFile::State::Unreadable ||
        contents.state == ConfigurationFile::State::NotPropertyList) {
        CORVANE_LOG(contents.error, LogLevel::Warning, "CICOM");
        return;
    }
    // What is left is a file that vanished after the check above or one whose top level is no
    // dictionary. Both end here without a log line.
    if (contents.state != ConfigurationFile::State::Read)
        return;
    Settings next = snapshot();
    next.errorCodeMap = contents.values;
    // `next` is not needed any more, so it is moved, unlike in loadConfig().
    replace(std::move(next));
}
