#pragma once

#include "DataModel.h"
#include "Exchange.h"

#include <QHash>
#include <QJsonArray>

#include <optional>

namespace TestServer {

// One Type 3 (authenticate) message the server judged.
struct NtlmAttempt {
    QString domain;
    QString user;
    QString workstation;
    bool accepted = false;
};

// The NTLM handshake in front of a page. NTLM authenticates a connection, so the
// challenge of a Type 2 message holds only for a Type 3 on the same connection, once.
// Every request to a guarded page goes through the handshake again.
class NtlmAuthentication {
public:
    // Nothing when the request carries an accepted Type 3 message; else the 401 to answer.
    std::optional<Reply> refusal(const Request& request, const DataModel& model);
    QJsonArray attempts() const;
    void clear();

private:
    Reply challenge(quint64 connection, const QString& domain);
    bool accepts(const QByteArray& message, quint64 connection, const DataModel& model);

    QHash<quint64, QByteArray> m_challenges;  // connection -> server challenge
    QList<NtlmAttempt> m_attempts;
};

}  // namespace TestServer
