/*
 * Keeps the process-wide legacy client's session, base URL and server name behind one mutex, and
 * tracks which facade supplied the session. A Lease copies the session and URL when a call begins,
 * so a later bind() does not change them midway. releaseSession() waits for the leases counted
 * under the departing facade.
 */
#include "Rest/CorvaneRestApvEduridr.h"

#include "Rest/RestBaseUrl.h"
#include "Session/Global.h"

namespace {

// The base URL always ends in a slash, so that request paths join it directly.
QString builtBaseUrl()
{
    return RestBaseUrl::built(Global::ServerURL(), QStringLiteral("v1/"));
}

}  // namespace

CorvaneRestApvEduridr& CorvaneRestApvEduridr::shared()
{
    static CorvaneRestApvEduridr instance;
    return instance;
}

CorvaneRestApvEduridr::CorvaneRestApvEduridr()
    : m_session(&URLSession::shared())
    , m_serverName(Global::ServerURL())
{
    Global::GetUserCredentials();
    m_baseUrl = builtBaseUrl();
}

void CorvaneRestApvEduridr::initSession(SessionProtocol& session) { bind(session, nullptr); }

void CorvaneRestApvEduridr::initSession(SessionProtocol& session, const CorvaneRestApiServices& holder)
{
    bind(session, &holder);
}

void CorvaneRestApvEduridr::bind(SessionProtocol& session, const void* holder)
{
    Global::GetUserCredentials();
    // Built before the mutex is taken, so the lock covers only the three assignments, which a
    // lease then sees together.
    const QString baseUrl = builtBaseUrl();
    const std::lock_guard lock(m_mutex);
    m_session = &session;
    m_holder = holder;
    m_baseUrl = baseUrl;
}

// Must not run on a thread that holds a lease of this holder, as it would wait for itself.
void CorvaneRestApvEduridr::releaseSession(const CorvaneRestApiServices& holder)
{
    for (;;) {
        unsigned seen = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (m_holder == &holder) {
                m_session = &URLSession::shared();
                m_holder = nullptr;
            }
            if (!m_running.contains(&holder))
                return;
            // Read under the mutex that also guards the increment: a lease ending after the unlock
            // changes the count, and the wait returns at once.
            seen = m_leasesEnded.load();
        }
        m_leasesEnded.wait(seen);
    }
}

QString CorvaneRestApvEduridr::SERVER_NAME() const
{
    const std::lock_guard lock(m_mutex);
    return m_serverName;
}

void CorvaneRestApvEduridr::setSERVER_NAME(const QString& value)
{
    const std::lock_guard lock(m_mutex);
    m_serverName = value;
}

QString CorvaneRestApvEduridr::BASE_URL() const
{
    const std::lock_guard lock(m_mutex);
    return m_baseUrl;
}

void CorvaneRestApvEduridr::setBASE_URL(const QString& value)
{
    const std::lock_guard lock(m_mutex);
    m_baseUrl = value;
}

CorvaneRestApvEduridr::Lease::Lease(CorvaneRestApvEduridr& client)
    : m_client(client)
{
    const std::lock_guard lock(client.m_mutex);
    m_session = client.m_session;
    m_baseUrl = client.m_baseUrl;
    m_holder = client.m_holder;
    ++client.m_running[m_holder];
}

CorvaneRestApvEduridr::Lease::~Lease()
{
    {
        const std::lock_guard lock(m_client.m_mutex);
        // Removing the entry at zero lets contains() mean "still running".
        if (--m_client.m_running[m_holder] == 0)
            m_client.m_running.erase(m_holder);
        ++m_client.m_leasesEnded;
    }
    m_client.m_leasesEnded.notify_all();
}
