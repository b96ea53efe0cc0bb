#pragma once

#include "Automation/Automation.h"
#include "Platform/PropertyList.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QVariant>

#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>

// The files an automation test puts into the temporary home and reads back.
namespace AutomationFiles {

inline QString dataFolder()
{
    const QString folder = Automation::automationDataFolder();
    EXPECT_TRUE(QDir().mkpath(folder));
    return folder;
}

inline QString inputPath()
{
    return dataFolder() + Automation::InputPlistName;
}

inline QString resultPath()
{
    return dataFolder() + Automation::ResultPlistName;
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeXml(const QString& path, const QVariant& root)
{
    ASSERT_EQ(PropertyList::writeXmlFile(path, root), QString());
}

// Rewrites an XML property list in the binary form, with libplist's own converter.
inline void convertToBinary(const QString& path)
{
    const QString tool = QStandardPaths::findExecutable("plistutil");
    ASSERT_FALSE(tool.isEmpty()) << "plistutil is missing; run scripts/setup";
    const QString binary = path + ".bin";
    CorvaneTest::TestProcess convert(tool, {"-i", path, "-o", binary, "-f", "bin"});
    ASSERT_TRUE(convert.waitForExit(std::chrono::seconds(30)));
    ASSERT_EQ(convert.exitCode(), 0);
    ASSERT_TRUE(readBytes(binary).startsWith("bplist00"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(binary, path));
}

inline QVariantMap resultDictionary()
{
    const PropertyList::ReadResult read = PropertyList::readFile(resultPath());
    EXPECT_TRUE(read.value) << read.error.toStdString();
    return read.value ? read.value->toMap() : QVariantMap();
}

inline QVariantList resultArray()
{
    const PropertyList::ReadResult read = PropertyList::readFile(resultPath());
    EXPECT_TRUE(read.value) << read.error.toStdString();
    EXPECT_EQ(read.value ? read.value->typeId() : 0, QMetaType::QVariantList);
    return read.value ? read.value->toList() : QVariantList();
}

inline mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

}  // namespace AutomationFiles
