#pragma once

#include <QString>

#include <optional>

// Whether the local store can have changed since the last look: SQLite's data
// version, read on a connection of this object's own, moves with every commit
// of any other connection, those of this process among them. Main thread only.
class StoreChanges {
public:
    StoreChanges();
    ~StoreChanges();
    StoreChanges(const StoreChanges&) = delete;
    StoreChanges& operator=(const StoreChanges&) = delete;

    // True at the first look, after a change, and whenever the store cannot tell.
    bool changedSinceLastLook();

private:
    std::optional<qint64> dataVersion();

    QString m_connectionName;
    std::optional<qint64> m_seen;
};
