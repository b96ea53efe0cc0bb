/*
 * Looks up one account of the password database by name or by user id; both ways share one retry
 * loop and differ only in the C call they hand to it.
 */
#include "Accounts.h"

#include <pwd.h>

#include <cerrno>
#include <vector>

namespace {

// A record larger than the buffer answers ERANGE; a bigger buffer gets it.
constexpr size_t kFirstBufferSize = 1024;
constexpr size_t kLargestBufferSize = size_t(1) << 24;

template <typename Lookup>
std::optional<Account> lookUp(Lookup lookup)
{
    std::vector<char> buffer(kFirstBufferSize);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        // The buffer doubles from 1024 bytes to at most 16 MiB; an ERANGE at that size falls
        // through to the error case below.
        if (error == ERANGE && buffer.size() < kLargestBufferSize) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An unknown account and a failed lookup look the same to the caller.
        if (error != 0 || !found)
            return std::nullopt;
        // The record's strings point into the buffer, so they are copied before it goes away; a
        // null home becomes an empty one.
        return Account{entry.pw_name, entry.pw_uid, entry.pw_gid, entry.pw_dir ? entry.pw_dir : ""};
    }
}

}  // namespace

std::optional<Account> accountNamed(const std::string& name)
{
    return lookUp([&](passwd* entry, char* buffer, size_t size, passwd** found) {
        return getpwnam_r(name.c_str(), entry, buffer, size, found);
    });
}

std::optional<Account> accountWithID(uid_t uid)
{
    return lookUp([&](passwd* entry, char* buffer, size_t size, passwd** found) {
        return getpwuid_r(uid, entry, buffer, size, found);
    });
}
