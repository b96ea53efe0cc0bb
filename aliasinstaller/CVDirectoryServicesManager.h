#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// An account entry: "Name" and "ID" of a user or a group.
struct AccountEntry {
    std::string name;
    unsigned id = 0;
};

// The user and group accounts, read once from the name service when the shared
// instance is made; the caches stay a snapshot of that moment.
class CVDirectoryServicesManager {
public:
    static const CVDirectoryServicesManager& defaultManager();

    std::vector<AccountEntry> usersArray() const;
    std::optional<std::string> groupForGID(gid_t gid) const;

private:
    using Cache = std::map<unsigned, std::string>;

    CVDirectoryServicesManager();
    void _buildCaches();
    template <typename Record, typename NextRecord, typename IdOf, typename NameOf>
    void readAll(Cache& cache, NextRecord next, IdOf id, NameOf name);
    bool increaseDataBuffer();

    std::vector<char> dataBuffer_;
    Cache usersCache_;
    Cache groupsCache_;
};
