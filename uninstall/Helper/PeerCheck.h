#pragma once

#include <QString>

#include <sys/types.h>

#include <optional>

class HelperLog;

// Who may talk to the helper. pkexec has asked for the administrator's
// password and started the helper as root, naming the user who asked in
// PKEXEC_UID; the helper then serves only its parent process, and only while
// that parent runs the installed uninstaller (owned by root, writable by no one
// else) as that user. This ties the conversation to the uninstaller the
// administrator allowed; it does not stand against another program of the same
// user, which could drive the uninstaller itself: the password is the gate.
class PeerCheck {
public:
    struct Peer {
        pid_t pid = 0;
        uid_t uid = 0;
        // The executable file the peer ran at the check.
        dev_t device = 0;
        ino_t inode = 0;
    };

    // The check at the start, logged with its reasons; none when the helper
    // must refuse. `systemRoot` is the root the helper itself is installed under.
    static std::optional<Peer> check(const QString& systemRoot, HelperLog& log);
    // Whether `peer` is still the parent and still runs, as the same user, the
    // program it ran at the check (which the removal may since have deleted).
    static bool stillServes(const Peer& peer);
};
