/*
 * Keeps observers in a map under a mutex, keyed by token, and runs those whose name matches a
 * post. Tokens only grow, so the map's order is the order of registration.
 */
#include "Platform/NotificationCenter.h"

#include <vector>

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers that outlive main() may still unregister.
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Observer observer)
{
    return addObserver(name, [observer = std::move(observer)](const QVariantMap&) { observer(); });
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, UserInfoObserver observer)
{
    const std::lock_guard lock(m_mutex);
    const Token token = m_nextToken++;
    m_entries.emplace(token, Entry{name, std::make_shared<const UserInfoObserver>(std::move(observer))});
    return token;
}

// An unknown or already removed token changes nothing.
void NotificationCenter::removeObserver(Token token)
{
    const std::lock_guard lock(m_mutex);
    m_entries.erase(token);
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo)
{
    // The shared pointers keep each observer alive through the calls. One removed meanwhile, by
    // another thread or an earlier observer, therefore still runs for this post.
    std::vector<std::shared_ptr<const UserInfoObserver>> observers;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& [token, entry] : m_entries) {
            if (entry.name == name)
                observers.push_back(entry.observer);
        }
    }
    for (const auto& observer : observers)
        (*observer)(userInfo);
}
