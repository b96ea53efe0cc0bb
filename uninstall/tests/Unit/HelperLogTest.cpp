/*
 * Checks the log beneath the test home's system root. A fresh log gets its entries, owner and
 * modes, while a symbolic link in the log's place or a folder of another user leaves it without an
 * entry. The tests have to run as root, because they expect user 0 as owner and hand a folder to
 * user 4242.
 */
#include "HelperLog.h"

#include "Support/TestFiles.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace CorvaneTest;

namespace {

QString logPath() { return currentHome().systemRoot() + "/var/log/corvane/Corvane Uninstall XPC.log"; }

}  // namespace

TEST(HelperLog, TheFirstEntryIsBareAndEveryLaterOneIsStampedInAFileOnlyRootWrites)
{
    HelperLog log(currentHome().systemRoot());
    EXPECT_EQ(log.path(), logPath());
    log.write("first");
    log.write("second");

    const QString text = QString::fromUtf8(readBytes(logPath()));
    // The line break and a space come ahead of the later entry, as in "first", then " [stamp]:
    // second". Any text without a closing bracket passes as the stamp.
    EXPECT_TRUE(QRegularExpression("^first\n \\[[^\\]]+\\]: second$").match(text).hasMatch()) << text.toStdString();
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(logPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(modeOf(QFileInfo(logPath()).path()), 0750u);
}

TEST(HelperLog, ALinkOrAFolderOfAnotherOwnerGetsNoEntry)
{
    const QString target = currentHome().root() + "/target";
    writeBytes(target, "unchanged");
    QDir().mkpath(QFileInfo(logPath()).path());
    ASSERT_TRUE(QFile::link(target, logPath()));
    HelperLog(currentHome().systemRoot()).write("through a link");
    EXPECT_EQ(readBytes(target), "unchanged");

    // The link has to go first: QFileInfo::exists follows links and would find the target in the
    // last check.
    QFile::remove(logPath());
    ASSERT_EQ(::chown(QFile::encodeName(QFileInfo(logPath()).path()).constData(), 4242, 4242), 0);
    HelperLog(currentHome().systemRoot()).write("into a user's folder");
    EXPECT_FALSE(QFileInfo::exists(logPath()));
}
