/*
 * File helpers that work in the current test's home and report trouble as gtest failures. A fatal
 * assertion leaves only the helper it stands in, so a helper that builds on another must look for
 * a fatal failure before it goes on.
 */
#include "Support/TestFiles.h"

#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>

namespace CorvaneTest {

QString homePath(const QString& name)
{
    return currentHome().home() + '/' + name;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

QString writeHomeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = homePath(name);
    writeBytes(path, bytes);
    return path;
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    // EXPECT, because ASSERT needs a void function; after a failed stat the zeroed struct gives
    // mode 0. The mask drops the file type: 0100600 becomes 0600.
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

void convertPlistToBinary(const QString& xmlPath, const QString& binaryPath)
{
    const QString tool = QStandardPaths::findExecutable("plistutil");
    ASSERT_FALSE(tool.isEmpty()) << "plistutil is missing; run scripts/setup";
    TestProcess convert(tool, {"-i", xmlPath, "-o", binaryPath, "-f", "bin"});
    ASSERT_TRUE(convert.waitForExit(std::chrono::seconds(30)));
    ASSERT_EQ(convert.exitCode(), 0);
    // Checks the header of a binary property list, so an exit code of 0 alone is not taken as
    // proof of a conversion.
    ASSERT_TRUE(readBytes(binaryPath).startsWith("bplist00"));
}

void rewritePlistAsBinary(const QString& path)
{
    const QString binary = path + ".bin";
    convertPlistToBinary(path, binary);
    if (testing::Test::HasFatalFailure())
        return;
    // QFile::rename does not overwrite, so the original must go first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(binary, path));
}

}  // namespace CorvaneTest
