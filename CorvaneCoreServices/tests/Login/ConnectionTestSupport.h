#pragma once

#include "Login/SignInPorts.h"
#include "Rest/RestApiFactory.h"
#include "Session/Global.h"
#include "Session/SharedCredentialsPublisher.h"
#include "Session/SharedCredentialsReader.h"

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

// A renewal that gives `token` (none when empty), storing and handing it over as the real one does.
class CountingRenewal : public TokenRenewalPort {
public:
    explicit CountingRenewal(QString token)
        : token(std::move(token))
    {
    }

    QString renewAccessToken() const override
    {
        ++calls;
        if (!token.isEmpty()) {
            Global::setSAMLToken(token);
            const auto publisher = SharedCredentialsPublisher::installed();
            SharedCredentials credentials = SharedCredentialsReader::installed()->GetUserCredentials2();
            credentials.token = token;
            publisher->NotifyUserCredentials(credentials, false);
        }
        return token;
    }

    QString token;
    mutable int calls = 0;
};

// A sign-in window that ends at once with `response`, leaving `token` in the store when it is not empty.
class CountingWindow : public SignInWindowPort {
public:
    CountingWindow(std::shared_ptr<CredentialsStore> store, ModalResponse response, QString token)
        : store(std::move(store))
        , response(response)
        , token(std::move(token))
    {
    }

    ModalResponse showSignIn() const override
    {
        ++calls;
        if (!token.isEmpty())
            store->setToken(token);
        return response;
    }

    std::shared_ptr<CredentialsStore> store;
    ModalResponse response;
    QString token;
    mutable int calls = 0;
};

// Installs the store and the ports for one test and removes them again.
struct InstalledSession {
    InstalledSession(std::shared_ptr<CredentialsStore> store, std::shared_ptr<CountingRenewal> renewal,
                     std::shared_ptr<CountingWindow> window)
    {
        SharedCredentialsReader::install(store);
        SharedCredentialsPublisher::install(store);
        TokenRenewalPort::install(std::move(renewal));
        SignInWindowPort::install(std::move(window));
    }
    ~InstalledSession()
    {
        SharedCredentialsReader::install(nullptr);
        SharedCredentialsPublisher::install(nullptr);
        TokenRenewalPort::install(nullptr);
        SignInWindowPort::install(nullptr);
    }
    InstalledSession(const InstalledSession&) = delete;
    InstalledSession& operator=(const InstalledSession&) = delete;
};

}  // namespace ConnectionTestSupport
