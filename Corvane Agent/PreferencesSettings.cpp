/*
 * Carries the preferences between the session in Global, the credentials record, the configuration
 * file and the user defaults. reloadConfig fills the session from a configuration, and storeServer
 * followed by storeConfiguration writes it out, the latter taking whatever the session holds by
 * then. The check of a typed server and its storing share one prefix-dropping step, so they agree
 * on what remains of an address.
 */
#include "PreferencesSettings.h"

#include "Common.h"

#include "Foundation/Constants.h"
#include "Foundation/RawValue.h"
#include "Login/LoginManager.h"
#include "Messaging/NotificationController.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"

namespace {

const QString kPrefTag = QStringLiteral("MENULET:PREF");

// Drops the prefix when the text begins with it (any letter case), then blanks, line breaks and slashes at both ends.
bool dropPrefix(QString& text, const QString& prefix)
{
    if (!text.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    text = text.mid(prefix.size()).trimmed();
    // Removing a slash can expose a blank and the other way round, so both are repeated until
    // neither is left: "/srv/ /" becomes "srv/ /", then "srv/", then "srv".
    while (text.startsWith('/') || text.endsWith('/')) {
        text = text.startsWith('/') ? text.mid(1) : text.chopped(1);
        text = text.trimmed();
    }
    return true;
}

template <typename E>
E optionOf(long long raw, E fallback)
{
    // A number that matches no enumerator gives the fallback, so reloadConfig keeps the session's
    // present choice for it.
    return fromRawValue<E>(raw).value_or(fallback);
}

}  // namespace

QString PreferencesSettings::removeUrlPrefix(const QString& text)
{
    QString address = text;
    dropPrefix(address, Constants::HTTPS());
    dropPrefix(address, Constants::HTTP());
    return address;
}

bool PreferencesSettings::isAcceptableServer(const QString& text)
{
    QString address = text;
    // Both calls are made before the test, because an "||" between them would skip the second and
    // leave a doubled prefix in the address. A prefix followed only by slashes or blanks leaves
    // nothing and is refused.
    const bool secure = dropPrefix(address, Constants::HTTPS());
    const bool plain = dropPrefix(address, Constants::HTTP());
    return (secure || plain) && !address.isEmpty();
}

void PreferencesSettings::reloadConfig(const CorvaneConfiguration& config)
{
    Global::setServerURL(config.ServerURL().trimmed());
    Global::setCheckInOptionsType(optionOf(config.DefaultCheckInOption(), Global::CheckInOptionsType()));
    CORVANE_LOG(QStringLiteral("reloadConfig setting CheckInOptionsType to DefaultCheckInOption"), LogLevel::Debug,
                kPrefTag);
    Global::setDefaultMailClient(optionOf(config.DefaultEmailClientConfiguration(), Global::DefaultMailClient()));
    Global::setDeleteOriginalMessageAfterFiling(Global::getDeleteOriginalMessageAfterFiling());
}

QString PreferencesSettings::serverFieldText()
{
    const QString server = Global::ServerURL();
    return server.isEmpty() ? QString() : Constants::HTTPS() + server;
}

void PreferencesSettings::storeServer(const QString& typedServer)
{
    // removeUrlPrefix leaves a text without a prefix untouched, blanks included, hence the extra
    // trim.
    const QString server = removeUrlPrefix(typedServer).trimmed();
    // The field lets OK through only with a server; a blank one is never stored.
    if (server.isEmpty())
        return;
    // Compared before the session's server is overwritten below. Letter case counts, so "Srv"
    // after "srv" is a change and ends the sign-in.
    const bool changed = server != Global::ServerURL();
    Global::setTypeOfLogin(LoginType::SAML);
    Global::setServerURL(server);
    Global::setServerName(Global::ServerURL());
    Global::setSaveAndSync(false);
    Global::clear();
    if (changed) {
        // The tokens are emptied before the post, so its observers already find the session signed
        // out. Storing the same server again skips this block.
        Global::setSAMLToken(QString());
        Global::setRefreshToken(QString());
        NotificationCenter::defaultCenter().post(LoginManager::notificationName);
        Common().restartUserActionWatcherMonitorService();
        NotificationController::removecvldlkdata();
        Global::quitCorvaneVellApps(true);
    }
    // Sent at every store, and last, so the record gets the session as the steps above left it:
    // after a change of server it carries empty tokens.
    NotificationController::NotifyUserCredentials(
        Global::ServerURL(), Global::UserID(), Global::Password(), Global::getTypeOfLoginDescription(Global::TypeOfLogin()),
        Global::SAMLToken(), Global::getCheckInOptions(rawValue(Global::CheckInOptionsType())),
        Global::SaveAndSync() ? QStringLiteral("true") : QStringLiteral("false"),
        Global::getMailClient(rawValue(Global::DefaultMailClient())), Global::RefreshToken(), false);
}

void PreferencesSettings::storeConfiguration()
{
    Global::updateConfigSettings(Global::ServerURL(), rawValue(Global::CheckInOptionsType()),
                                 rawValue(Global::DefaultMailClient()), Global::DeleteOriginalMessageAfterFiling());
}

void PreferencesSettings::resetForAutomation()
{
    std::fputs("resetForAutomation\n", stdout);
    // Output to a pipe is buffered, so the flush lets a reading process see the line before the
    // work below starts.
    std::fflush(stdout);
    NotificationController::SetCredentialsForAutomation(Global::getCheckInOptions(rawValue(Global::CheckInOptionsType())),
                                                        Global::ServerURL(),
                                                        Global::getMailClient(rawValue(Global::DefaultMailClient())));
    storeConfiguration();
}

bool PreferencesSettings::autoupdateCheckBoxState()
{
    const std::optional<qint64> state = UserDefaults::standard().integer(autoupdateCheckBoxStateKey);
    return !state || *state == 1;
}

void PreferencesSettings::setAutoupdateCheckBoxState(bool on)
{
    UserDefaults::standard().setValue(autoupdateCheckBoxStateKey, on ? 1 : 0);
}

void PreferencesSettings::setAutoupdateCheckBoxDefault()
{
    // Looks for a value of whatever type, so one that cannot be read as an integer is kept too.
    if (!UserDefaults::standard().value(autoupdateCheckBoxStateKey))
        setAutoupdateCheckBoxState(true);
}
