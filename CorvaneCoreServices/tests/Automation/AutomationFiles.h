/*
 * Builds the paths of the input and result property lists in the automation data folder, and
 * writes and reads those lists with failures reported through gtest. Asking for either path also
 * creates the folder, so a test that needs it absent has to remove it and then stay clear of these
 * path helpers.
 */
#pragma once

#include "AutomationSwitches/Automation.h"
#include "Platform/PropertyList.h"
#include "Support/TestFiles.h"

#include <QDir>
#include <QFile>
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

using CorvaneTest::modeOf;
using CorvaneTest::readBytes;
using CorvaneTest::rewritePlistAsBinary;
using CorvaneTest::writeBytes;

inline void writeXml(const QString& path, const QVariant& root)
{
    ASSERT_EQ(PropertyList::writeXmlFile(path, root), QString());
}

inline QVariantMap resultDictionary()
{
    // A missing or unreadable file fails the test but gives an empty map, so the caller's own
    // comparison still runs.
    const PropertyList::ReadResult read = PropertyList::readFile(resultPath());
    EXPECT_TRUE(read.value) << read.error.toStdString();
    return read.value ? read.value->toMap() : QVariantMap();
}

inline QVariantList resultArray()
{
    const PropertyList::ReadResult read = PropertyList::readFile(resultPath());
    EXPECT_TRUE(read.value) << read.error.toStdString();
    // toList() reports no error for a value of another type, so the stored type is checked by
    // itself.
    EXPECT_EQ(read.value ? read.value->typeId() : 0, QMetaType::QVariantList);
    return read.value ? read.value->toList() : QVariantList();
}

}  // namespace AutomationFiles
