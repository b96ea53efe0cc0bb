/*
 * Chooses and makes the REST client for the server version that the login manager reports. A
 * mutex-guarded map holds one maker per client version; installClientMaker changes it, and
 * getRestApi looks the maker up and then runs it.
 */
#include "Rest/RestApiFactory.h"

#include "Platform/URLSession.h"
#include "Session/Global.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_makersMutex;
std::map<LoginManager::ApiVersion, RestApiFactory::ClientMaker> g_makers;

// Hands back a copy, so the maker runs after the lock is released: it may install makers itself
// without deadlock, and a replacement meanwhile does not disturb it.
RestApiFactory::ClientMaker makerFor(LoginManager::ApiVersion version)
{
    const std::lock_guard lock(g_makersMutex);
    const auto found = g_makers.find(version);
    return found == g_makers.end() ? RestApiFactory::ClientMaker() : found->second;
}

}  // namespace

std::unique_ptr<RestApiProtocol> RestApiFactory::getRestApi()
{
    const std::optional<QString> apiVersion = LoginManager::shared()->API_Version();
    CORVANE_LOG(QStringLiteral("getRestApi - ") + (apiVersion ? apiVersion->toLower() : QStringLiteral("nil")),
                LogLevel::Info, "REST:FACTORY");
    const ClientMaker maker = makerFor(clientVersionFor(apiVersion));
    return maker ? maker(URLSession::shared()) : nullptr;
}

LoginManager::ApiVersion RestApiFactory::clientVersionFor(const std::optional<QString>& apiVersion)
{
    // "V2" is lowered and matches; " v2", an unknown text or no text falls through to version 1.
    if (apiVersion && fromRawValue<LoginManager::ApiVersion>(apiVersion->toLower()) == LoginManager::ApiVersion::V2)
        return LoginManager::ApiVersion::V2;
    return LoginManager::ApiVersion::V1;
}

void RestApiFactory::installClientMaker(LoginManager::ApiVersion version, ClientMaker maker)
{
    const std::lock_guard lock(g_makersMutex);
    if (maker)
        g_makers[version] = std::move(maker);
    else
        g_makers.erase(version);
}
