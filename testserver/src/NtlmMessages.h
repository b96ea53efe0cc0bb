#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace TestServer::Ntlm {

// What the server checks of a Type 3 (authenticate) message.
struct Authenticate {
    QString domain;
    QString user;
    QString workstation;
    QByteArray ntResponse;
};

// The unsigned number of `size` (at most 4) bytes at `at`, least significant first;
// the caller has checked that they lie inside the message.
quint32 littleEndian(const QByteArray& message, qsizetype at, int size);

// 1, 2 or 3 for a message with the NTLMSSP signature; 0 for anything else.
int messageType(const QByteArray& message);

// The Type 2 (challenge) message. Its target-info flag and pairs (NetBIOS domain
// and computer name, time stamp) are what make clients answer with NTLMv2.
QByteArray challengeMessage(const QByteArray& serverChallenge, const QString& domain, const QDateTime& time);

// The names as UTF-16LE when the message's Unicode flag is set, else as Latin-1;
// nothing when the message is no well-formed Type 3.
std::optional<Authenticate> parseAuthenticate(const QByteArray& message);

// HMAC-MD5(MD4(UTF-16LE(password)), UTF-16LE(upper(user) + domain)).
QByteArray ntowfV2(const QString& password, const QString& user, const QString& domain);

// True when the NT response is an NTLMv2 answer to `serverChallenge` made with
// `password`; NTLMv1 and LM-only answers never are.
bool verifiesV2(const Authenticate& message, const QByteArray& serverChallenge, const QString& password);

}  // namespace TestServer::Ntlm
