#pragma once

#include <memory>

class FileLock;

// The user's turn to change the session's tokens, which the programs of the
// user take one at a time: a renewal of the access token, and a hand-over of
// the session, which must not write an older session over one that another
// program handed over meanwhile. A turn of this process serves each of its
// threads: the reply to the renewal's request hands the session over on a
// thread of the URL session while the renewing thread waits for it.
class TokenTurn {
public:
    // The turn once the other programs have ended theirs, within a limit
    // longer than a renewal lasts. A program without its private folder has
    // no lock to take and goes on alone.
    static TokenTurn take();

    // False when another program held the turn past the limit (it stopped
    // while holding it).
    bool taken() const { return m_taken; }

private:
    TokenTurn(std::shared_ptr<FileLock> lock, bool taken);

    std::shared_ptr<FileLock> m_lock;
    bool m_taken = false;
};
