/*
 * Settles which base address a client uses: the offered one if it points at the session's own
 * server, else one built from the server name. checked asks isOnServer and falls back to built.
 */
#include "Rest/RestBaseUrl.h"

#include "Session/SourceLog.h"

#include <QUrl>

namespace {

constexpr int kHttpsPort = 443;

QUrl serverUrl(const QString& serverName)
{
    // In strict mode a malformed name gives an invalid URL, which isOnServer then rejects.
    return QUrl(QStringLiteral("https://") + serverName, QUrl::StrictMode);
}

}  // namespace

QString RestBaseUrl::built(const QString& serverName, const QString& version)
{
    return (QStringLiteral("https://") + serverName + QStringLiteral("/api/") + version).toLower();
}

bool RestBaseUrl::isOnServer(const QString& address, const QString& serverName)
{
    const QUrl offered(address, QUrl::StrictMode);
    const QUrl server = serverUrl(serverName);
    return offered.isValid() && server.isValid() && !server.host().isEmpty()
        && offered.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && offered.userInfo().isEmpty()
        && offered.host().compare(server.host(), Qt::CaseInsensitive) == 0
        && offered.port(kHttpsPort) == server.port(kHttpsPort);
}

QString RestBaseUrl::checked(const QString& offered, const QString& serverName, const QString& version,
                             const char* tag, std::source_location where)
{
    if (!offered.isEmpty() && isOnServer(offered, serverName))
        return offered;
    if (!offered.isEmpty())
        SourceLog::write(QStringLiteral("Base URL refused, not on the session's server: ") + offered,
                             LogLevel::Error, tag, where);
    return built(serverName, version);
}
