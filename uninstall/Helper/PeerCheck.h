#pragma once

#include <QString>

#include <sys/types.h>

#include <optional>

class HelperLog;

// Who may talk to the helper. pkexec has asked for the administrator's
// password and started the helper as root, naming the user who asked in
// PKEXEC_UID. The uninstaller made a socket pair and gave the helper one end as
// its standard input and output; the helper serves only the process at the
// other end, and only while it is the helper's parent and runs the installed
// uninstaller (owned by root, writable by no one else) as that user. Every
// request must come from that process itself: the kernel names the sender of
// each piece of a request, so a conversation handed to another process, even
// one of the same user, is refused. The password remains the gate against a
// program of that user which drives the uninstaller itself.
class PeerCheck {
public:
    struct Peer {
        pid_t pid = 0;
        uid_t uid = 0;
        // The executable file the peer ran at the check.
        dev_t device = 0;
        ino_t inode = 0;
    };

    // The check at the start, on the conversation's socket, logged with its
    // reasons; none when the helper must refuse. `systemRoot` is the root the
    // helper itself is installed under.
    static std::optional<Peer> connectionIsValid(const QString& systemRoot, HelperLog& log, int connection);
    // Whether `peer` is still the parent and still runs, as the same user, the
    // program it ran at the check (which the removal may since have deleted).
    static bool stillServes(const Peer& peer);

    // Reads what arrived on `connection` as read(2) would, but only what
    // `peer` itself sent: anything sent by another process ends the stream
    // and names that process in `foreign`.
    static ssize_t receive(int connection, char* buffer, size_t size, const Peer& peer, std::optional<pid_t>* foreign);
};
