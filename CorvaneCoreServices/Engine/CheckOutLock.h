#pragma once

#include <QString>

#include <memory>

class FileLock;

// The right to take or to end the check-out of one document, one run at a time across this user's programs
// and threads. The check-out holds it from before its request until its copy is recorded or given back; the
// clean-up of a download whose program ended holds it across its look at the store and its release. So that
// release never ends a check-out that another run took meanwhile: it waits for that run, and then finds its
// row. A program that ends lets go of it with its end.
class CheckOutLock {
public:
    explicit CheckOutLock(const QString& documentID);
    ~CheckOutLock();
    CheckOutLock(const CheckOutLock&) = delete;
    CheckOutLock& operator=(const CheckOutLock&) = delete;

    // False when another run held it past the patience of a check-out's two server calls, or the
    // user's private folder cannot be trusted to keep it.
    bool held() const;

private:
    std::unique_ptr<FileLock> m_lock;
};
