#pragma once

#include "PeerCheck.h"

#include <QString>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>

class HelperLog;
class PrivilegedTaskRunnerHelper;

namespace HelperService {

// The system root the running helper is installed under: its executable is
// <system root>/opt/corvane/bin/corvane-uninstall-helper. None when it runs
// from anywhere else, where it has no suite to remove.
std::optional<QString> installedSystemRoot();

// Answers the requests that `peer` sends on `input` on `output`, one line
// each, until the uninstaller ends the conversation or asks for the clean-up;
// before each request the peer must still serve, and what another process
// sends ends the conversation with the refusal. Gives the helper's exit status.
int serve(int input, int output, PrivilegedTaskRunnerHelper& helper, const PeerCheck::Peer& peer, HelperLog& log);

// Makes the service for the peer once it passed the check.
using ServiceFactory =
    std::function<std::unique_ptr<PrivilegedTaskRunnerHelper>(const QString& systemRoot, uid_t peerUid, HelperLog& log)>;

// The whole program: find the installation, check the peer, serve it with the
// service that `makeService` makes (by default the helper's own).
int run(const ServiceFactory& makeService = {});

}  // namespace HelperService
