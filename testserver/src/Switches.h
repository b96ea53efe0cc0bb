#pragma once

#include "Exchange.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

namespace TestServer {

// A reply a test forces on (method, path) instead of, or on top of, the real one.
struct FaultRule {
    QByteArray method;  // empty: any
    QRegularExpression path;
    int status = 0;  // 0: keep the real reply and only change its headers
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QByteArray> removeHeaders;
    HeaderList addHeaders;
    int delayMs = 0;
    bool closeConnection = false;
    // At 0 or more: the reply announces its whole length, sends this many body bytes and closes the connection.
    qint64 truncateAfterBytes = -1;
    int remaining = -1;  // replies left; -1: until reset
    int skip = 0;        // matching requests that pass untouched before the rule applies

    bool matches(const Request& request) const;
};

// The knobs a test turns through /_test/switches and /_test/faults.
struct Switches {
    QString discovery = QStringLiteral("normal");  // normal, v1-only, empty, broken
    QString discoveryV1Url;                         // replaces the offered v1 address
    QString discoveryV2Url;                         // replaces the offered v2 address
    QString authorizeMode = QStringLiteral("auto"); // auto, form, deny (the authorization page refuses at once)
    QString autoApproveUser;                        // empty: the first user of the data set
    QString authorizeState = QStringLiteral("echo");// echo, wrong (the approval's state is not the request's)
    QString tokenAlphabet = QStringLiteral("plain");// plain (base64url), special (base64 with "+", "/" and "=")
    QString ntlm = QStringLiteral("off");           // off, on (the sign-in pages demand NTLM first)
    QString tokenReply = QStringLiteral("normal");  // normal, no-refresh-token, 400-description, 400-bare, 401, 500, non-json
    QString refreshToken = QStringLiteral("rotate");// rotate, keep, omit, empty
    // As a server that follows the standards to the letter answers:
    QString errorDescriptions = QStringLiteral("sent");     // sent, omitted (refusals and token errors carry only "error")
    QString redirectEncoding = QStringLiteral("percent");   // percent, form (a redirect's query as form data, "+" for a blank)
    QString refreshReuse = QStringLiteral("refuse");        // refuse, revoke-family (a rotated refresh token's reuse ends its grant)
    QString revokeReply = QStringLiteral("normal"); // normal, error
    QString disposition = QStringLiteral("plain");  // plain, utf8, utf8-only, none
    QList<FaultRule> faults;

    // Takes the members present; gives an explanation of the first bad one, or empty text.
    QString apply(const QJsonObject& changes);
    QString addFault(const QJsonObject& rule);
    QJsonObject toJson() const;
    // The rule for this request, counting one use of it; null when none applies.
    std::optional<FaultRule> takeFault(const Request& request);
};

}  // namespace TestServer
