#pragma once

#include "NoFollowFiles.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <optional>

// The user the helper removes the product for, as the user database knows
// them, and work done with that user's rights only.
struct UserAccount {
    uid_t uid = 0;
    gid_t gid = 0;
    QByteArray name;
    QString home;

    static std::optional<UserAccount> forUid(uid_t uid);
};

namespace UserProcess {

// Drops this process to the user for good: supplementary groups, group and
// user ids. False when any step failed; the caller must then stop at once.
// Only for a child of the helper, which has nothing else to do.
bool dropTo(const UserAccount& account);

// Runs `work` in a child that dropped to the user, so it can do no more than
// the user could; gives the work's outcome. The child's standard input and
// output lead nowhere, so it cannot touch the conversation with the uninstaller.
NoFollowFiles::Outcome run(const UserAccount& account, const std::function<NoFollowFiles::Outcome()>& work);

}  // namespace UserProcess
