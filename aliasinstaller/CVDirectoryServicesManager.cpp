/*
 * Reads the user and group records into two maps from id to name and answers from those maps
 * afterwards. The first call of defaultManager does the reading. Users and then groups go through
 * the same loop and one shared buffer, which grows when a record does not fit and keeps its size.
 */
#include "CVDirectoryServicesManager.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>

namespace {

constexpr size_t kFirstBufferSize = 8192;
// A name service that keeps answering ERANGE must not take all memory.
constexpr size_t kLargestBufferSize = size_t(1) << 24;

}  // namespace

const CVDirectoryServicesManager& CVDirectoryServicesManager::defaultManager()
{
    static const CVDirectoryServicesManager manager;
    return manager;
}

CVDirectoryServicesManager::CVDirectoryServicesManager()
    : dataBuffer_(kFirstBufferSize)
{
    _buildCaches();
}

void CVDirectoryServicesManager::_buildCaches()
{
    // Each set call rewinds to the first record. The reading position belongs to the process, not
    // to this object, so no other loop over the accounts may run meanwhile.
    setpwent();
    readAll<passwd>(usersCache_, getpwent_r, [](const passwd& user) { return user.pw_uid; },
                    [](const passwd& user) { return user.pw_name; });
    endpwent();
    setgrent();
    readAll<group>(groupsCache_, getgrent_r, [](const group& entry) { return entry.gr_gid; },
                   [](const group& entry) { return entry.gr_name; });
    endgrent();
}

// Any error other than a short buffer ends this cache with what it has so far.
template <typename Record, typename NextRecord, typename IdOf, typename NameOf>
void CVDirectoryServicesManager::readAll(Cache& cache, NextRecord next, IdOf id, NameOf name)
{
    for (;;) {
        Record record{};
        Record* found = nullptr;
        const int error = next(&record, dataBuffer_.data(), dataBuffer_.size(), &found);
        // A record that did not fit is asked for again with twice the buffer, from 8192 bytes up
        // to 16 MiB.
        if (error == ERANGE) {
            if (!increaseDataBuffer())
                return;
            continue;
        }
        if (error != 0 || !found)
            return;
        // The name is copied into the map, as the next record overwrites the buffer it points
        // into. Of several records with one id, the last one's name stays.
        cache.insert_or_assign(id(record), name(record));
    }
}

bool CVDirectoryServicesManager::increaseDataBuffer()
{
    if (dataBuffer_.size() >= kLargestBufferSize)
        return false;
    dataBuffer_.resize(dataBuffer_.size() * 2);
    return true;
}

std::vector<AccountEntry> CVDirectoryServicesManager::usersArray() const
{
    std::vector<AccountEntry> users;
    users.reserve(usersCache_.size());
    // The map is ordered, so the users come out by ascending id.
    for (const auto& [id, name] : usersCache_)
        users.push_back({name, id});
    return users;
}

std::optional<std::string> CVDirectoryServicesManager::groupForGID(gid_t gid) const
{
    const auto found = groupsCache_.find(gid);
    if (found == groupsCache_.end())
        return std::nullopt;
    return found->second;
}
