#pragma once

#include <QString>

// Whether the machine has a usable network at all: a default route, IPv4 or
// IPv6, that is up, not a reject route, and leaves through an interface other
// than the loopback that is up and whose link works (operational state "up",
// or "unknown" as tunnels report). Read afresh from the kernel's tables on
// each call; `root` moves "/proc" and "/sys" for tests.
class Reachability {
public:
    Reachability() = delete;

    static bool hasDefaultRoute(const QString& root = QStringLiteral("/"));
};
