#include "UserActionWatcher.h"

#include "Session/Global.h"
#include "Support/ChildMode.h"
#include "Support/TestHome.h"
#include "Support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A record given up with a read-only file: the checked-out copy and its side
// file leave the checkout folder, nothing is checked in. Run as an ordinary
// user, since the tests run as root and root may write any file.
TEST(WatcherPollingGiveUp, AReadOnlyFileIsRemovedWithItsSideFile)
{
    // The ordinary user's step runs in a fork. A process that already spoke to
    // the session bus would leave the bus's connection thread behind there, and
    // the watcher's watch of the bus would wait for it for good.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    const QString folder = CorvaneTest::currentHome().home() + "/Documents/Corvane/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "Report (2001.1).docx";
    const QString sideFile = Global::profileSideFilePath(Global::getDownloadDirectory(), path);
    ASSERT_TRUE(writeFile(path, "kept read-only"));
    ASSERT_TRUE(writeFile(sideFile, "profile"));
    ASSERT_TRUE(Global::SetFileAsReadOnly(path));

    EXPECT_TRUE(CorvaneTest::runAsUnprivilegedUser([&] {
        if (!Global::isfileReadOnly(path))
            return false;
        UserActionWatcher watcher;
        FileInfo record(1, true, QStringLiteral("LIB!2001.1"), false, false, path, QStringLiteral("dms.example"), false);
        // Above the 30 counted passes of the default configuration.
        record.retryCount = 31;
        watcher.setOpenDocument(path, record);
        watcher.processOpenDocumentsList();
        return watcher.getOpenDocumentsCount() == 0;
    }));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(sideFile));
}

}  // namespace
