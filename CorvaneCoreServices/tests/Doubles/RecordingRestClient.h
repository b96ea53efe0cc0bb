#pragma once

#include "Rest/RestApiFactory.h"
#include "Rest/RestApiProtocol.h"

#include <QMap>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

// What the recording clients of one test saw, and what they answer.
class RestCallRecorder {
public:
    struct Call {
        QString operation;
        QStringList arguments;
    };

    // Every record leads with the state scripted for its operation (Failure
    // unless set) and carries "code:<operation>" and "description:<operation>"
    // as its error texts, so a test sees whether it came back unchanged.
    QMap<QString, ApiReturnState> states;
    QString userTitle = QStringLiteral("title");
    QString latestVersion;
    bool status = true;

    std::vector<Call> calls() const;
    int clientsMade() const;
    // The operations called, in order.
    QStringList operations() const;

    // Makes the factory hand out recording clients for both versions until uninstall().
    static void install(const std::shared_ptr<RestCallRecorder>& recorder);
    static void uninstall();

    void record(const QString& operation, QStringList arguments);
    ApiReturnState stateOf(const QString& operation) const;

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    int m_clientsMade = 0;
};

std::unique_ptr<RestApiProtocol> makeRecordingRestClient(const std::shared_ptr<RestCallRecorder>& recorder);
