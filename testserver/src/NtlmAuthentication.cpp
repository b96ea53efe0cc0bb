/*
 * Runs the server side of the NTLM handshake through 401 replies. refusal() sorts a request by
 * message type: a Type 1 gets a fresh challenge, stored under the connection number, and a Type 3
 * is judged against that stored challenge. Whatever else arrives gets a 401 that just offers the
 * scheme. Judged messages are recorded for attempts().
 */
#include "NtlmAuthentication.h"

#include "NtlmMessages.h"

#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>

namespace TestServer {

namespace {

const QByteArray kScheme = "NTLM";

Reply unauthorized(const QByteArray& authenticate)
{
    Reply reply = htmlReply(401, "<html><body>Network login required</body></html>");
    reply.setHeader("WWW-Authenticate", authenticate);
    return reply;
}

// The decoded message of an "Authorization: NTLM <base64>" header; empty when there is none.
QByteArray ntlmMessage(const Request& request)
{
    // A missing header, one without a blank and another scheme all give an empty message, which
    // has type 0 and so leads to the plain 401.
    const QByteArray header = request.header("Authorization").value_or(QByteArray()).trimmed();
    const qsizetype blank = header.indexOf(' ');
    if (blank < 0 || header.left(blank).compare(kScheme, Qt::CaseInsensitive) != 0)
        return {};
    return QByteArray::fromBase64(header.mid(blank + 1).trimmed());
}

QByteArray randomChallenge()
{
    QByteArray bytes(8, Qt::Uninitialized);
    // fillRange counts 32-bit words, so 2 of them fill the 8 bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 2);
    return bytes;
}

}  // namespace

std::optional<Reply> NtlmAuthentication::refusal(const Request& request, const DataModel& model)
{
    const QByteArray message = ntlmMessage(request);
    switch (Ntlm::messageType(message)) {
    case 1:
        return challenge(request.connection, model.ntlmDomain);
    case 3:
        if (accepts(message, request.connection, model))
            return std::nullopt;
        // A rejected Type 3 gets the plain 401 without a challenge, so the client has to begin
        // again with a Type 1.
        break;
    default:
        break;
    }
    return unauthorized(kScheme);
}

Reply NtlmAuthentication::challenge(quint64 connection, const QString& domain)
{
    const QByteArray serverChallenge = randomChallenge();
    // Replaces an earlier challenge of the same connection; the latest one sent is the one that
    // counts.
    m_challenges.insert(connection, serverChallenge);
    const QByteArray message = Ntlm::challengeMessage(serverChallenge, domain, QDateTime::currentDateTimeUtc());
    return unauthorized(kScheme + ' ' + message.toBase64());
}

bool NtlmAuthentication::accepts(const QByteArray& message, quint64 connection, const DataModel& model)
{
    const auto parsed = Ntlm::parseAuthenticate(message);
    // A malformed message ends here, before the challenge is taken, and leaves no entry in the
    // attempts.
    if (!parsed)
        return false;
    // take() removes the challenge whatever the verdict, so a second Type 3 on this connection
    // finds it empty and fails.
    const QByteArray serverChallenge = m_challenges.take(connection);
    const auto user = std::find_if(model.users.begin(), model.users.end(), [&](const User& candidate) {
        return candidate.id.compare(parsed->user, Qt::CaseInsensitive) == 0;
    });
    // The order matters: the user must be known to exist before its password is read.
    const bool accepted = !serverChallenge.isEmpty() &&
                          parsed->domain.compare(model.ntlmDomain, Qt::CaseInsensitive) == 0 &&
                          user != model.users.end() && Ntlm::verifiesV2(*parsed, serverChallenge, user->password);
    m_attempts.append({parsed->domain, parsed->user, parsed->workstation, accepted});
    return accepted;
}

QJsonArray NtlmAuthentication::attempts() const
{
    QJsonArray list;
    for (const NtlmAttempt& attempt : m_attempts)
        list.append(QJsonObject{{"domain", attempt.domain},
                                {"user", attempt.user},
                                {"workstation", attempt.workstation},
                                {"accepted", attempt.accepted}});
    return list;
}

void NtlmAuthentication::clear()
{
    m_challenges.clear();
    m_attempts.clear();
}

}  // namespace TestServer
