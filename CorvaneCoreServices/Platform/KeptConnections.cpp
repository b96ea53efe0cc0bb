#include "Platform/KeptConnections.h"

#include "Platform/TrustStore.h"
#include "Platform/UrlOrigin.h"

#include <array>
#include <optional>

namespace {

// Transfers kept between requests: more than any program runs at once. Each keeps a few connections of its own.
constexpr std::size_t kMostKept = 4;

}  // namespace

// The TLS sessions and DNS answers of one start, shared by its transfers, and
// the authorities their connections were checked against.
struct KeptConnections::Caches {
    explicit Caches(std::optional<TrustStore::Source> trusted)
        : trust(std::move(trusted))
        , share(curl_share_init())
    {
        if (!share)
            return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    ~Caches() { curl_share_cleanup(share); }
    Caches(const Caches&) = delete;
    Caches& operator=(const Caches&) = delete;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<Caches*>(self)->locks[data].lock();
    }

    static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Caches*>(self)->locks[data].unlock(); }

    const std::optional<TrustStore::Source> trust;
    CURLSH* const share;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

// A transfer with the caches it shares, which it must not outlive.
struct KeptConnections::Kept {
    explicit Kept(std::shared_ptr<Caches> shared)
        : caches(std::move(shared))
        , transfer(caches->share)
    {
    }

    const std::shared_ptr<Caches> caches;
    CurlTransfer transfer;
};

KeptConnections::Borrowed::Borrowed(KeptConnections& owner, std::unique_ptr<Kept> kept)
    : m_owner(owner)
    , m_kept(std::move(kept))
{
}

KeptConnections::Borrowed::~Borrowed()
{
    m_owner.giveBack(std::move(m_kept));
}

CurlTransfer& KeptConnections::Borrowed::transfer()
{
    return m_kept->transfer;
}

KeptConnections::KeptConnections() = default;

KeptConnections::~KeptConnections() = default;

std::shared_ptr<KeptConnections::Caches> KeptConnections::presentCaches(std::vector<std::unique_ptr<Kept>>& dropped)
{
    std::optional<TrustStore::Source> trust = TrustStore::current();
    if (!m_caches || m_caches->trust != trust) {
        dropped = std::move(m_idle);
        m_idle.clear();
        m_caches = std::make_shared<Caches>(std::move(trust));
    }
    return m_caches;
}

KeptConnections::Borrowed KeptConnections::borrow(const QUrl& url)
{
    // What is dropped closes its connections once the lock is let go.
    std::vector<std::unique_ptr<Kept>> dropped;
    std::unique_ptr<Kept> kept;
    {
        std::lock_guard guard(m_mutex);
        const std::shared_ptr<Caches> caches = presentCaches(dropped);
        // The newest that went to the same origin, else the newest of all.
        auto chosen = m_idle.rbegin();
        while (chosen != m_idle.rend() && !UrlOrigin::same((*chosen)->transfer.lastUrl(), url))
            ++chosen;
        if (chosen == m_idle.rend() && !m_idle.empty())
            chosen = m_idle.rbegin();
        if (chosen != m_idle.rend()) {
            kept = std::move(*chosen);
            m_idle.erase(std::next(chosen).base());
        } else {
            kept = std::make_unique<Kept>(caches);
        }
    }
    return Borrowed(*this, std::move(kept));
}

void KeptConnections::giveBack(std::unique_ptr<Kept> kept)
{
    std::unique_ptr<Kept> oldest;
    std::lock_guard guard(m_mutex);
    if (kept->caches != m_caches)
        return;
    m_idle.push_back(std::move(kept));
    if (m_idle.size() > kMostKept) {
        oldest = std::move(m_idle.front());
        m_idle.erase(m_idle.begin());
    }
}

void KeptConnections::startAfresh()
{
    std::vector<std::unique_ptr<Kept>> dropped;
    std::lock_guard guard(m_mutex);
    dropped = std::move(m_idle);
    m_idle.clear();
    m_caches.reset();
}
