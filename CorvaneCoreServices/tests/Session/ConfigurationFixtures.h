#pragma once

#include "Platform/Folders.h"
#include "Platform/PropertyList.h"
#include "Session/ConfigurationFile.h"
#include "Session/Global.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace ConfigurationFixtures {

enum class Format { Xml, Binary };

inline QString administratorsFile()
{
    return Folders::productSupport() + "/Configuration/com.corvane.configuration.plist";
}

inline QString userFile()
{
    return Folders::userApplicationSupport() + "/Corvane/Configuration/com.corvane.configuration.plist";
}

inline QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Writes a property list in either format; binary through libplist's own converter.
inline void writePlist(const QString& path, const QVariant& root, Format format = Format::Xml)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(PropertyList::writeXmlFile(path, root), QString());
    if (format == Format::Xml)
        return;
    const QString tool = QStandardPaths::findExecutable("plistutil");
    ASSERT_FALSE(tool.isEmpty()) << "plistutil is missing; run scripts/setup";
    const QString binary = path + ".bin";
    CorvaneTest::TestProcess convert(tool, {"-i", path, "-o", binary, "-f", "bin"});
    ASSERT_TRUE(convert.waitForExit(std::chrono::seconds(30)));
    ASSERT_EQ(convert.exitCode(), 0);
    ASSERT_TRUE(bytesOf(binary).startsWith("bplist00"));
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(binary, path));
}

inline void writeAdministrators(const QVariantMap& values, Format format = Format::Xml)
{
    writePlist(administratorsFile(), values, format);
}

inline void writeUser(const QVariantMap& values) { writePlist(userFile(), values); }

inline QVariantMap readUser()
{
    const ConfigurationFile::Contents contents = ConfigurationFile::read(userFile());
    EXPECT_EQ(contents.state, ConfigurationFile::State::Read) << contents.error.toStdString();
    return contents.values;
}

}  // namespace ConfigurationFixtures
