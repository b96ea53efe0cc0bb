/*
 * Builds a facade from the session's user fields and holds the parts with logic of their own: the
 * plain HTTP request, the title lookup and the splitting of a user id into domain and user.
 * Construction hands the session to the shared legacy client, and the destructor makes that client
 * let go of it. domainUser() and getUser() both go through setAuthorAndOperator(), so the latest
 * call decides those two fields.
 */
#include "Rest/CorvaneRestApiServices.h"

#include "Platform/SessionProtocol.h"
#include "Rest/CorvaneRestApvEduridr.h"
#include "Rest/RestBaseUrl.h"
#include "Session/SourceLog.h"
#include "Session/Global.h"

void CorvaneRestApiServices::log(const QString& message, LogLevel level, std::source_location where,
                                 std::source_location statement)
{
    SourceLog::write(message, level, "REST", where, statement);
}

CorvaneRestApiServices::CorvaneRestApiServices(SessionProtocol& session)
    : SERVER_NAME(Global::ServerURL())
    , USERID(Global::UserID())
    , PASSWORD(Global::Password())
    , DOWNLOAD_PATH(Global::getDownloadDirectory())
    , AUTHOR(Global::UserID())
    , OPERATOR(Global::UserID())
    , UserFullName(Global::UserID())
    , m_session(&session)
    , ApvEduridr(CorvaneRestApvEduridr::shared())
{
    // The fields above keep the session as it was before this load.
    Global::GetUserCredentials();
    BASE_URL = RestBaseUrl::built(SERVER_NAME, QStringLiteral("v1/"));
    ApvEduridr.initSession(session, *this);
}

// Blocks until the legacy client's calls begun under this facade have ended, so the session must
// stay alive until the destructor returns.
CorvaneRestApiServices::~CorvaneRestApiServices() { ApvEduridr.releaseSession(*this); }

void CorvaneRestApiServices::initSession(SessionProtocol& session)
{
    m_session = &session;
    ApvEduridr.initSession(session, *this);
}

void CorvaneRestApiServices::get(const URLRequest& url, GetCompletion completion)
{
    const auto task = m_session->dataTask(
        url, [completion = std::move(completion)](std::optional<QByteArray> data,
                                                  std::optional<HTTPURLResponse> response,
                                                  std::optional<URLError> error) {
            // The URLError itself is not passed on; the response, when there is one, is what tells
            // a 404 from a lost connection.
            const bool succeeded = !error && response && response->statusCode >= 200 && response->statusCode < 300;
            if (succeeded)
                completion(std::move(data), std::move(response), std::nullopt);
            else
                completion(std::nullopt, std::move(response), ExtendedError::NetworkError);
        });
    task->resume();
}

UserTitleResult CorvaneRestApiServices::getUser()
{
    log(QStringLiteral("Enter getUser "));
    const UserTitleResult result = forward({}, {}, [](RestApiProtocol& client) {
        return client.getCurrentUserInformation();
    });
    setAuthorAndOperator(result.userTitle);
    log(QStringLiteral("End getUser "));
    return result;
}

bool CorvaneRestApiServices::domainUser()
{
    // Exactly one backslash is needed: "CORP\jo" gives the user "jo", while "A\B\jo" splits into
    // three parts and goes on to the next test.
    if (const QStringList parts = USERID.split(QLatin1Char('\\')); parts.size() == 2) {
        setAuthorAndOperator(parts[1].trimmed());
        return true;
    }
    if (const QStringList parts = USERID.split(QLatin1Char('@')); parts.size() == 2) {
        const QString user = parts[0].trimmed();
        QString domain = parts[1].trimmed();
        // A domain of two labels is named by its first.
        if (const QStringList labels = domain.split(QLatin1Char('.')); labels.size() == 2)
            domain = labels[0];
        Global::setUserID(domain + QLatin1Char('\\') + user);
        setAuthorAndOperator(user);
        return true;
    }
    setAuthorAndOperator(Global::UserID());
    return false;
}

void CorvaneRestApiServices::setAuthorAndOperator(const QString& user)
{
    AUTHOR = user;
    OPERATOR = user;
}
