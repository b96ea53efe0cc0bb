#pragma once

#include "Foundation/Enumerations.h"
#include "Foundation/KeychainWrapper.h"
#include "Messaging/NotificationController.h"
#include "Rest/RestApiProtocol.h"
#include "Session/Global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// The replies to the user queries of a client, with whether each one ends the
// signed-in session: what the session-end tables of both clients share.
namespace CorvaneTest::SessionEnd {

enum class Query { Me, UserName };

struct Case {
    const char* name;
    Query query;
    QJsonObject fault;  // the test server's fault rule for the reply
    ApiReturnState state;
    bool ended;
};

inline void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

inline const QByteArray kErrorBody = R"({"error":{"code":"E","message":"refused"}})";
inline const QByteArray kHtml = "<html><body>Gateway</body></html>";

inline QString queryPath(Query query) { return query == Query::Me ? "/users/me$" : "/users/RROE$"; }

// The rule that answers the query with `status` and `body`.
inline QJsonObject userFault(Query query, int status, const QByteArray& body,
                             const QString& contentType = "application/json")
{
    return QJsonObject{{"method", "GET"},
                       {"path", queryPath(query)},
                       {"status", status},
                       {"body", QString::fromUtf8(body)},
                       {"content_type", contentType}};
}

// The rule that closes the connection instead of answering the query.
inline QJsonObject closedConnection(Query query)
{
    return QJsonObject{{"method", "GET"}, {"path", queryPath(query)}, {"close", true}};
}

inline QString keychainToken()
{
    return KeychainWrapper().find(NotificationController::keychainItemKeySessionID).value_or(QString());
}

// The state the row's query gives on `client` ("RROE" for another user's name).
inline ApiReturnState ask(RestApiProtocol& client, Query query)
{
    return query == Query::Me ? client.getCurrentUserInformation().state : client.getCurrentUserName("RROE").state;
}

// The session's token, in the session and in the keychain: gone when the row
// ends the session, else still `token`.
inline void expectSessionAfter(const Case& row, const QString& token)
{
    EXPECT_EQ(Global::SAMLToken(), row.ended ? QString() : token);
    EXPECT_EQ(keychainToken(), row.ended ? QString() : token);
}

}  // namespace CorvaneTest::SessionEnd
