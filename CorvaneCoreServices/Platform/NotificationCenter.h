#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// Named notices between the objects of one process, each with the user
// information its poster gives (empty for most). An observer runs on the
// thread that posts, after the post has let go of the centre's lock, so an
// observer may post or (un)register in turn.
class NotificationCenter {
public:
    using Observer = std::function<void()>;
    using UserInfoObserver = std::function<void(const QVariantMap& userInfo)>;
    using Token = std::uint64_t;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The centre of the process.
    static NotificationCenter& defaultCenter();

    // `observer` runs at every post of `name` until it is removed.
    Token addObserver(const QString& name, Observer observer);
    Token addObserver(const QString& name, UserInfoObserver observer);
    void removeObserver(Token token);
    // Runs the observers of `name` registered at the moment of the post, oldest first.
    void post(const QString& name, const QVariantMap& userInfo = {});

private:
    struct Entry {
        QString name;
        std::shared_ptr<const UserInfoObserver> observer;
    };

    std::mutex m_mutex;
    Token m_nextToken = 1;
    std::map<Token, Entry> m_entries;
};
