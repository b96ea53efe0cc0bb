#include "Session/TokenTurn.h"

#include "Platform/FileLock.h"
#include "Platform/PrivateFolder.h"
#include "Session/Global.h"
#include "Session/SignInLocks.h"

#include <mutex>

namespace {

const QString kTag = QStringLiteral("LM");

// Longer than a renewal lasts (its request gives up after 60 seconds): a turn
// that does not come by then is held by a program that stopped while renewing.
constexpr std::chrono::seconds kTurnWait{90};

// The turn this process holds, while any of its threads keeps it. A thread
// that finds none waits for the lock with this mutex held, so the others wait
// behind it instead of taking a second lock that would wait for the first.
std::mutex g_turnMutex;
std::weak_ptr<FileLock> g_heldTurn;

}  // namespace

TokenTurn::TokenTurn(std::shared_ptr<FileLock> lock, bool taken)
    : m_lock(std::move(lock))
    , m_taken(taken)
{
}

TokenTurn TokenTurn::take()
{
    const QString folder = PrivateFolder::ensure();
    if (folder.isEmpty()) {
        CORVANE_LOG(QStringLiteral("No private folder: the tokens are changed without waiting for the other programs"),
                    LogLevel::Warning, kTag);
        return {nullptr, true};
    }
    const std::lock_guard lock(g_turnMutex);
    if (std::shared_ptr<FileLock> held = g_heldTurn.lock())
        return {std::move(held), true};
    std::shared_ptr<FileLock> taken = FileLock::takeWithin(folder + u'/' + SignInLocks::tokenTurnFileName, kTurnWait);
    if (!taken) {
        CORVANE_LOG(QStringLiteral("Another program has been changing the session's tokens for too long"),
                    LogLevel::Warning, kTag);
        return {nullptr, false};
    }
    g_heldTurn = taken;
    return {std::move(taken), true};
}
