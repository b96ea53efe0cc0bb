#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace CorvaneTest {

// A fresh temporary home for one test: HOME, the XDG folders and
// CORVANE_SYSTEM_ROOT point into it, and UnitTest is set, so nothing a test
// does reaches the real home or the real /Library.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString root() const;
    QString home() const;
    QString systemRoot() const;
    QString runtimeDir() const;

    // Hands the whole tree to a user, so a test step run as that user may write in it.
    void giveTo(uid_t uid, gid_t gid) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The home of the test that runs now (set up by the listener of the test mains).
TestHome& currentHome();

// A private folder of this process, outside every case's home, for what a
// user's computer keeps from one operation to the next (the authority that
// signs the test servers' certificates); removed when the process ends.
QString processFolder();

// Installs the listener that gives every test a fresh TestHome.
void installFreshHomePerTest();

}  // namespace CorvaneTest
