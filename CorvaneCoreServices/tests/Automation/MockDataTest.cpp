/*
 * Checks the shared test data of MockData: its folder paths, its constants, the sample files it
 * copies and the configuration file it swaps. MockData is used through static members, so values
 * such as dateFormatter and dateInString outlive a single call. placeSampleFiles() provides the
 * sources and has to run before initTestData() or the configuration variants. Several tests repeat
 * a call to show that the second one does no harm.
 */
#include "Doubles/MockData.h"

#include "AutomationFiles.h"
#include "Platform/Folders.h"
#include "Session/Global.h"
#include "Support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using AutomationFiles::readBytes;
using CorvaneTest::currentHome;

TEST(MockData, TestFoldersLieInTheDocumentsFolderAndStay)
{
    const QString expected = currentHome().home() + "/Documents/Corvane/Test Data";
    EXPECT_EQ(MockData::getTestDataPath(), expected);
    // The second call meets the folder that the first one made and must still give the same path.
    EXPECT_EQ(MockData::getTestDataPath(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(MockData::getSampleDocumentsPath(), currentHome().home() + "/Documents/Corvane/Sample Documents");
    EXPECT_EQ(MockData::_filePath(), expected + "/Welcome to word.docx");
    EXPECT_EQ(MockData::testfilePath(), MockData::_filePath());
    EXPECT_EQ(MockData::_pathToWatch(), expected);
    EXPECT_EQ(MockData::configDisabledplistPath(), expected + "/com.corvane.configuration_disabled.plist");
    EXPECT_EQ(MockData::getInputParameters().filePath, MockData::_filePath());
    EXPECT_EQ(MockData::getInputParameters().token, MockData::_token);
    // Made without parents: only inside an existing Library folder.
    EXPECT_EQ(MockData::getLibraryPreferences(), currentHome().home() + "/Library/Corvane/Test Data");
    // The path is returned even though its folder could not be made, so getting a path does not
    // prove that the folder exists.
    EXPECT_FALSE(QFileInfo::exists(MockData::getLibraryPreferences()));
    // With the Library folder in place, the next call creates the missing levels below it.
    ASSERT_TRUE(QDir().mkpath(Folders::userLibrary()));
    EXPECT_TRUE(QFileInfo(MockData::getLibraryPreferences()).isDir());
}

TEST(MockData, TheConfigurationCanPutTheTestFoldersIntoTheHome)
{
    const QString configuration = Global::getConfigurationFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(configuration).path()));
    AutomationFiles::writeXml(configuration, QVariantMap{{"Checkout Documents In Home Directory", true}});
    // The key moves the folder from Documents/Corvane up to Corvane directly in the home.
    EXPECT_EQ(MockData::getSampleDocumentsPath(), currentHome().home() + "/Corvane/Sample Documents");
}

TEST(MockData, ValuesHaveTheirStatedForms)
{
    EXPECT_TRUE(QRegularExpression("^[a-z]{6}$").match(MockData::Password).hasMatch());
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{33}$").match(MockData::_token).hasMatch());
    EXPECT_EQ(MockData::domainUserID.count('\\'), 1);
    EXPECT_EQ(MockData::cvl_with_Verb,
              "cvl:dms=" + MockData::ServerName +
                  "&&lib=Active&&num=2561527&&ver=2&&verb=Corvane.cvCommands.WShellFileOpenCmd?_=1525236635165");
    EXPECT_EQ(MockData::closeDocumentScriptFile(), Folders::scriptFolder() + "/.closedocument.scpt");
    EXPECT_EQ(MockData::_fileStream(), QByteArray("This is file data"));
    // Two separate calls must agree, so the date cannot be taken from the clock on each call.
    EXPECT_EQ(MockData::modifiedDate(), MockData::modifiedDate());
    // These two are the values before initTestData() has filled them; the next test expects a
    // format and a subject there.
    EXPECT_TRUE(MockData::dateFormatter.isEmpty());
    EXPECT_EQ(MockData::metaData, EmailMetaData());
}

TEST(MockData, TestDataSetUpCopiesTheSamplesOnce)
{
    MockData::placeSampleFiles();
    MockData::initTestData();
    EXPECT_EQ(MockData::dateFormatter, "yyyy-MM-dd HH.mm.ss");
    EXPECT_TRUE(QDateTime::fromString(MockData::dateInString, MockData::dateFormatter).isValid());
    EXPECT_EQ(MockData::metaData.Subject, "Test Mail - Unit Testing");
    EXPECT_TRUE(MockData::metaData.HasAttachment);
    EXPECT_EQ(MockData::metaData.SentDate, MockData::dateInString);
    EXPECT_EQ(MockData::metaData.EmlFilePath, "");
    const QByteArray sample = readBytes(MockData::getSampleDocumentsPath() + "/Welcome to word.docx");
    // Without this check, an empty sample and an empty copy would pass as equal.
    ASSERT_FALSE(sample.isEmpty());
    EXPECT_EQ(readBytes(MockData::testfilePath()), sample);
    EXPECT_EQ(MockData::testfileSize, double(sample.size()));
    EXPECT_TRUE(QFile::exists(MockData::_emlfilePath()));

    // A second run keeps the copies as they are and takes the date anew.
    AutomationFiles::writeBytes(MockData::testfilePath(), "edited by a test");
    // Cleared so that the check for a non-empty date below can only pass if the second run sets it
    // again.
    MockData::dateInString.clear();
    MockData::initTestData();
    EXPECT_EQ(readBytes(MockData::testfilePath()), "edited by a test");
    // "edited by a test" has 16 bytes, so the size is measured from the kept file and not from the
    // original sample.
    EXPECT_EQ(MockData::testfileSize, 16.0);
    EXPECT_FALSE(MockData::dateInString.isEmpty());
}

TEST(MockData, ConfigurationVariantsReplaceTheUserFileAndAreCleanedAway)
{
    MockData::placeSampleFiles();
    const QString configuration = Global::getConfigurationFilePath();
    MockData::initialze_configEnablePlistFile();
    EXPECT_EQ(readBytes(configuration), readBytes(MockData::configEnabledplistPath()));
    EXPECT_TRUE(Global::getSyncOnce());

    MockData::initialze_configDisablePlistFile();
    EXPECT_EQ(readBytes(configuration), readBytes(MockData::configDisabledplistPath()));
    // Shows that the two variants differ; otherwise the comparisons on either side could pass
    // without any replacement.
    EXPECT_NE(readBytes(configuration), readBytes(MockData::configEnabledplistPath()));
    EXPECT_FALSE(Global::getSyncOnce());

    MockData::cleanConfiguration();
    EXPECT_FALSE(QFile::exists(configuration));
    // Cleaning again with no file left must be harmless, so callers need not check first.
    MockData::cleanConfiguration();
    EXPECT_FALSE(QFile::exists(configuration));
}
