#pragma once

#include "Rest/RestApiFactory.h"
#include "Session/Global.h"
#include "Session/SharedCredentialsPublisher.h"
#include "Session/SharedCredentialsReader.h"
#include "Session/SignInPorts.h"

#include <QMap>

#include <mutex>
#include <vector>

namespace ConnectionTestSupport {

// The credentials the programs share, kept in memory: what is published is
// what the next load reads, and every publication is remembered.
class CredentialsStore : public SharedCredentialsReader, public SharedCredentialsPublisher {
public:
    explicit CredentialsStore(SharedCredentials initial)
        : m_current(std::move(initial))
    {
    }

    SharedCredentials GetUserCredentials2() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_current;
    }

    bool NotifyUserCredentials(const SharedCredentials& credentials, bool) const override
    {
        const std::lock_guard lock(m_mutex);
        m_current = credentials;
        m_published.push_back(credentials);
        return true;
    }

    std::vector<SharedCredentials> published() const
    {
        const std::lock_guard lock(m_mutex);
        return m_published;
    }

    void setToken(const QString& token)
    {
        const std::lock_guard lock(m_mutex);
        m_current.token = token;
    }

private:
    mutable std::mutex m_mutex;
    mutable SharedCredentials m_current;
    mutable std::vector<SharedCredentials> m_published;
};

// A renewal that gives `token`, or a refusal when it is empty.
class CountingRenewal : public AccessTokenRenewer {
public:
    explicit CountingRenewal(QString token)
        : token(std::move(token))
    {
    }

    AccessTokenRenewal renewAccessToken() const override
    {
        ++calls;
        if (token.isEmpty())
            return {AccessTokenRenewal::Outcome::Rejected, QString()};
        return {AccessTokenRenewal::Outcome::Renewed, token};
    }

    QString token;
    mutable int calls = 0;
};

// An embedded sign-in window that ends at once with `response`, leaving
// `token` in the store when it is not empty.
class CountingWindow : public SignInWindows {
public:
    CountingWindow(std::shared_ptr<CredentialsStore> store, Global::ModalResponse response, QString token)
        : store(std::move(store))
        , response(response)
        , token(std::move(token))
    {
    }

    std::optional<long long> runCommonLoginWindow() const override
    {
        ++calls;
        if (!token.isEmpty())
            store->setToken(token);
        return response;
    }
    std::optional<long long> runWebLoginWindow() const override { return std::nullopt; }
    std::optional<NTLMWindowAnswer> runNTLMLoginWindow(const QString&, const QString&) const override
    {
        return std::nullopt;
    }

    std::shared_ptr<CredentialsStore> store;
    Global::ModalResponse response;
    QString token;
    mutable int calls = 0;
};

// A sign-in window that counts its runs and leaves `token` in the session,
// handed over to the other programs, as the real one does once the server granted it.
class RecordingSignInWindow : public SignInWindows {
public:
    explicit RecordingSignInWindow(QString token)
        : token(std::move(token))
    {
    }

    std::optional<long long> runCommonLoginWindow() const override
    {
        ++calls;
        if (token.isEmpty())
            return Global::ModalResponseStop;
        Global::setSAMLToken(token);
        Global::handOverSession();
        return Global::ModalResponseOK;
    }
    std::optional<long long> runWebLoginWindow() const override { return std::nullopt; }
    std::optional<NTLMWindowAnswer> runNTLMLoginWindow(const QString&, const QString&) const override
    {
        return std::nullopt;
    }

    QString token;
    mutable int calls = 0;
};

// The hand-over records of one process, kept in memory.
class MemorySignInRecords : public SignInRecords {
public:
    void removeAuthorizationInfo() const override { m_values.clear(); }
    void setAuthorizationInfo(std::int32_t value, const QString& key) const override { m_values[key] = value; }
    std::int32_t getAuthoriizationInfo() const override { return m_values.value(authorizationKey, -1); }
    std::int32_t getUserActionWatcherAuthorizationInfo() const override
    {
        return m_values.value(userActionWatcherAuthorizationKey, -1);
    }
    bool notifyAgentforLoginView(const QString&) const override { return true; }
    bool setloginWindowState(const QString& login) const override
    {
        m_loginWindow = login == QStringLiteral("1");
        return true;
    }
    bool getloginWindowState() const override { return m_loginWindow; }

private:
    mutable QMap<QString, std::int32_t> m_values;
    mutable bool m_loginWindow = false;
};

// Installs the store and the ports for one test and removes them again.
struct InstalledSession {
    InstalledSession(std::shared_ptr<CredentialsStore> store, std::shared_ptr<CountingRenewal> renewal,
                     std::shared_ptr<CountingWindow> window)
    {
        SharedCredentialsReader::install(store);
        SharedCredentialsPublisher::install(store);
        AccessTokenRenewer::install(std::move(renewal));
        SignInWindows::install(std::move(window));
        SignInRecords::install(std::make_shared<MemorySignInRecords>());
    }
    ~InstalledSession()
    {
        SharedCredentialsReader::install(nullptr);
        SharedCredentialsPublisher::install(nullptr);
        AccessTokenRenewer::install(nullptr);
        SignInWindows::install(nullptr);
        SignInRecords::install(nullptr);
    }
    InstalledSession(const InstalledSession&) = delete;
    InstalledSession& operator=(const InstalledSession&) = delete;
};

}  // namespace ConnectionTestSupport
