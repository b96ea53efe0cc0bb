#pragma once

#include <QString>

#include <cstdint>

// The session's two tokens as this process holds them, and whether each was
// set here since the process last took the shared record up or handed its
// session over. One that was not is the record's of that moment: when the
// record holds another now, another program changed it meanwhile.
struct HeldSessionTokens {
    QString access;
    QString refresh;
    bool accessSetHere = false;
    bool refreshSetHere = false;
    // How many times each was set, so that a setting after this reading stays "set here".
    std::uint64_t accessSettings = 0;
    std::uint64_t refreshSettings = 0;
};

namespace SessionTokens {

HeldSessionTokens held();
// The tokens as `tokens` found them carry no change of this process's own to
// hand over: the record holds them (they were read from it or handed to it),
// or holds newer ones that a hand-over is to take up.
void settle(const HeldSessionTokens& tokens);

}  // namespace SessionTokens
