#pragma once

#include <QString>

#include <functional>
#include <optional>

class PrivilegedTaskRunnerHelper;

namespace HelperService {

// The system root the running helper is installed under: its executable is
// <system root>/opt/corvane/bin/corvane-uninstall-helper. None when it runs
// from anywhere else, where it has no suite to remove.
std::optional<QString> installedSystemRoot();

// Answers the requests that arrive on `input` on `output`, one line each,
// until the uninstaller ends the conversation or asks for the clean-up; every
// request first asks `peerStillServes`. Gives the helper's exit status.
int serve(int input, int output, PrivilegedTaskRunnerHelper& helper, const std::function<bool()>& peerStillServes);

// The whole program: find the installation, check the peer, serve it.
int run();

}  // namespace HelperService
