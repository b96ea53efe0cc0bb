/*
 * Puts the administrators' and the user's configuration property lists on disk for tests, both
 * through writePlist, and reads the user's one back through ConfigurationFile so that a file it
 * cannot read fails the test.
 */
#pragma once

#include "Platform/Folders.h"
#include "Platform/PropertyList.h"
#include "Session/ConfigurationFile.h"
#include "Session/Global.h"
#include "Support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

using CorvaneTest::writeBytes;

inline QByteArray bytesOf(const QString& path) { return CorvaneTest::readBytes(path); }

// Writes a property list in either format; binary through libplist's own converter.
inline void writePlist(const QString& path, const QVariant& root, Format format = Format::Xml)
{
    // The folders of the path may not exist yet, so they are made before the file is written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A failed ASSERT_EQ returns from this helper alone: the conversion below is skipped, and the
    // calling test runs on with its failure recorded.
    ASSERT_EQ(PropertyList::writeXmlFile(path, root), QString());
    if (format == Format::Binary)
        CorvaneTest::rewritePlistAsBinary(path);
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
