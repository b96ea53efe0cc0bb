#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// One entry of the password database, as far as the tool needs it.
struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

std::optional<Account> accountNamed(const std::string& name);
std::optional<Account> accountWithID(uid_t uid);
