/*
 * Checks how Global's getters, writers and key sync treat the configuration files on disk. A test
 * first writes the user's file, the administrators' file or both, then calls Global or
 * ConfigurationFile, and compares the returned value or the file read back. The parameterized
 * suites keep each call in a lambda, so it runs in the test body after the file is in place and
 * not while the table is built. Files left by another test would change results, above all where a
 * test expects no file at all.
 */
#include "ConfigurationFixtures.h"

#include <gmock/gmock.h>

#include <functional>
#include <thread>
#include <vector>

using namespace ConfigurationFixtures;

namespace {

struct FlagCase {
    const char* name;
    // One return type serves all getters: flags come through asNumber as 0 or 1, and the profiler
    // time-out comes in tenths.
    std::function<long long()> read;
    const char* key;
    // An invalid QVariant, written {} in the table, means that the key is missing from the file.
    QVariant stored;
    long long expected;
};

class Flags : public testing::TestWithParam<FlagCase> {};

TEST_P(Flags, FollowTheTypeRule)
{
    const FlagCase& c = GetParam();
    // For a missing key the file still holds an unrelated entry, so the default comes from the
    // absent key and not from an absent or empty file.
    writeUser(c.stored.isValid() ? QVariantMap{{c.key, c.stored}} : QVariantMap{{"Other", 1}});
    EXPECT_EQ(c.read(), c.expected);
}

long long asNumber(bool value) { return value ? 1 : 0; }

// A value of the wrong type counts as missing: the text "false" leaves Use Original Filename at 1,
// and the integer 1 leaves Developer Mode at 0. The browser type takes the integer 2 but falls
// back to 1 for "2" and 2.0. The log level works the other way round: it is parsed from text,
// where " +3x" gives 3, and the integer 2 gives 0. The time-out accepts an integer, so 3 becomes
// 3.0 and is compared as 30.
INSTANTIATE_TEST_SUITE_P(
    Getters, Flags,
    testing::Values(
        FlagCase{"UseOriginalFilenameMissing", [] { return asNumber(Global::getUseOriginalFilename()); },
                 "Use Original Filename", {}, 1},
        FlagCase{"UseOriginalFilenameAsText", [] { return asNumber(Global::getUseOriginalFilename()); },
                 "Use Original Filename", "false", 1},
        FlagCase{"PermanentlyDeleteMissing", [] { return asNumber(Global::getPermanentlyDeleteFlag()); },
                 "Permanently Delete", {}, 1},
        FlagCase{"PermanentlyDeleteStored", [] { return asNumber(Global::getPermanentlyDeleteFlag()); },
                 "Permanently Delete", false, 0},
        FlagCase{"DeveloperModeAsInteger", [] { return asNumber(Global::getDeveloperModeFlag()); },
                 "Developer Mode", 1, 0},
        FlagCase{"BrowserTypeStored", [] { return Global::getBrowserType(); }, "Open Gmail In Browser", 2, 2},
        FlagCase{"BrowserTypeAsText", [] { return Global::getBrowserType(); }, "Open Gmail In Browser", "2", 1},
        FlagCase{"BrowserTypeAsReal", [] { return Global::getBrowserType(); }, "Open Gmail In Browser", 2.0, 1},
        FlagCase{"LogLevelAsText", [] { return Global::getLogLevel(); }, "Log Level", " +3x", 3},
        FlagCase{"LogLevelAsNumber", [] { return Global::getLogLevel(); }, "Log Level", 2, 0},
        FlagCase{"LogLevelWithoutDigits", [] { return Global::getLogLevel(); }, "Log Level", "high", 0},
        FlagCase{"EnableLoggingMissing", [] { return asNumber(Global::getEnableLoggingFlag()); }, "Enable Logging",
                 {}, 1},
        FlagCase{"SyncOnceStored", [] { return asNumber(Global::getSyncOnce()); }, "Sync Once", true, 1},
        FlagCase{"ProfilerTimeOutAsInteger", [] { return qRound64(Global::getSystemProfilerTimeOut() * 10); },
                 "System Profiler TimeOut", 3, 30}),
    [](const auto& info) { return info.param.name; });

// The parameterized suite is registered as Getters/Flags, so plain tests can use the name Flags
// beside it.
TEST(Flags, DocumentClassesFallBackWhenNotText)
{
    writeUser({{"Default Document Class", "MEMO"}, {"Default Email Class", 7}});
    EXPECT_EQ(Global::getDefaultDocumentClass(), "MEMO");
    EXPECT_EQ(Global::getDefaultEmailClass(), "E-MAIL");
}

TEST(Flags, TheAutoupdateTripleTakesEachDefaultOnItsOwn)
{
    // Only the interval is stored, so the URL and the flag must come from their own defaults; the
    // integer 3600 is accepted for a real value.
    writeUser({{"updateCheckInterval", 3600}});
    const AutoupdateConfiguration configuration = Global::getDefaultAutoupdateConfiguration();
    EXPECT_EQ(configuration.defaultFeedUrl, "");
    EXPECT_EQ(configuration.updateCheckInterval, 3600.0);
    EXPECT_FALSE(configuration.disableAutoUpdate);
}

TEST(Flags, AChangeByAnotherProgramIsSeenAtTheNextRead)
{
    writeUser({{"Developer Mode", false}});
    EXPECT_FALSE(Global::getDeveloperModeFlag());
    // The second read must go back to the file: a getter that kept its first answer would still
    // return false here.
    writeUser({{"Developer Mode", true}});
    EXPECT_TRUE(Global::getDeveloperModeFlag());
}

// ---- Extension lists ----

TEST(Extensions, ListsGetTheirDotsAndTheIgnoreListStartsWithTheBuiltInOnes)
{
    // An entry gets a leading dot only if it has no dot at all: "docx" becomes ".docx", while
    // "a.b" and ".bak" stay as they are.
    writeUser({{"Allow Extensions", QVariantList{"docx", "a.b"}}, {"Ignore Extensions", QVariantList{"tmp", ".bak"}}});
    EXPECT_EQ(Global::getAllowExtensions(), (QStringList{".docx", "a.b"}));
    const QStringList ignored = Global::getIgnoreExtensions();
    // 35 built-in entries, at 0 to 34, come before the 2 configured ones, so adding a built-in
    // extension shifts each number below.
    ASSERT_EQ(ignored.size(), 37);
    EXPECT_EQ(ignored.first(), ".bat");
    EXPECT_EQ(ignored.at(34), ".wsh");
    EXPECT_EQ(ignored.mid(35), (QStringList{".tmp", ".bak"}));

    // A text where a list belongs counts as no list, so the allow list is empty; with no ignore
    // key, the 35 built-in entries remain.
    writeUser({{"Allow Extensions", "pdf"}});
    EXPECT_TRUE(Global::getAllowExtensions().isEmpty());
    EXPECT_EQ(Global::getIgnoreExtensions().size(), 35);
}

struct ExtensionCase {
    const char* name;
    // Written as the whole user file; an empty map leaves only the built-in ignore list to decide.
    QVariantMap configuration;
    const char* extension;
    bool allowed;
};

class ExtensionAllowed : public testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionAllowed, ComparesWithoutLetterCase)
{
    writeUser(GetParam().configuration);
    EXPECT_EQ(Global::isExtensionAllowed(GetParam().extension), GetParam().allowed);
}

const QVariantMap kAllowPdf{{"Allow Extensions", QVariantList{"pdf"}}};
const QVariantMap kIgnoreTmp{{"Ignore Extensions", QVariantList{"tmp"}}};

// A configured allow list decides alone: with only "pdf" in it "docx" is refused, and with "exe"
// in it "exe" passes although the built-in list refuses it. Without an allow list, an extension is
// refused if it is in the built-in or the configured ignore list.
INSTANTIATE_TEST_SUITE_P(
    Lists, ExtensionAllowed,
    testing::Values(ExtensionCase{"AllowedWithoutDot", kAllowPdf, "pdf", true},
                    ExtensionCase{"AllowedWithDot", kAllowPdf, ".pdf", true},
                    ExtensionCase{"AllowedInCapitals", kAllowPdf, "PDF", true},
                    ExtensionCase{"NotInAllowList", kAllowPdf, "docx", false},
                    ExtensionCase{"AllowListOverridesBuiltIn", {{"Allow Extensions", QVariantList{"exe"}}}, "exe", true},
                    ExtensionCase{"BuiltInRefused", {}, "exe", false},
                    ExtensionCase{"BuiltInRefusedInCapitals", {}, ".EXE", false},
                    ExtensionCase{"ConfiguredIgnoreRefused", kIgnoreTmp, ".TMP", false},
                    ExtensionCase{"OtherAllowed", kIgnoreTmp, "docx", true}),
    [](const auto& info) { return info.param.name; });

// ---- Writers ----

const QVariantMap kUserSettings{{"ServerURL", "old.example.com"},
                                {"Custom Footer", QVariantMap{{"Font", "Arial"}}},
                                {"Allow Extensions", QVariantList{"pdf", "docx"}},
                                {"Maximum Retry Attempts", 12},
                                {"Polling Interval", 0.25},
                                {"Developer Mode", true}};

struct WriterCase {
    const char* name;
    std::function<void()> write;
    // The keys the writer must set; tests lay them over the starting settings to get the expected
    // file.
    QVariantMap written;
};

class Writers : public testing::TestWithParam<WriterCase> {};

TEST_P(Writers, KeepEveryOtherKey)
{
    writeUser(kUserSettings);
    GetParam().write();
    QVariantMap expected = kUserSettings;
    // Inserting a map replaces equal keys and adds new ones, so "old.example.com" gives way to the
    // new server while the footer, the list and the numbers must survive the rewrite.
    expected.insert(GetParam().written);
    EXPECT_EQ(readUser(), expected);
    EXPECT_TRUE(bytesOf(userFile()).startsWith("<?xml"));
}

TEST_P(Writers, LeaveABrokenUserFileAlone)
{
    // The bytes must stay exactly the same: starting over from an empty dictionary would destroy
    // settings the user could still recover by hand.
    writeBytes(userFile(), "broken");
    GetParam().write();
    EXPECT_EQ(bytesOf(userFile()), "broken");
}

TEST_P(Writers, CreateTheUserFileFromTheAdministratorsFirst)
{
    // There is no user file yet, so the writer has to bring over the administrators' keys before
    // adding its own; otherwise the new file would hide them.
    writeAdministrators(kUserSettings);
    GetParam().write();
    QVariantMap expected = kUserSettings;
    expected.insert(GetParam().written);
    EXPECT_EQ(readUser(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, Writers,
    testing::Values(
        WriterCase{"RunConfigurationMode", [] { Global::updateRunConfigurationMode(true); },
                   {{"Run-Configuration-Mode", true}}},
        WriterCase{"AutoupdateUrl", [] { Global::updateDefaultAutoupdateUrl("https://feed.example.com/a.xml"); },
                   {{"defaultFeedUrl", "https://feed.example.com/a.xml"}}},
        WriterCase{"ConfigSettings", [] { Global::updateConfigSettings("new.example.com", 3, 2, true); },
                   {{"ServerURL", "new.example.com"},
                    {"CheckIn Default", qint64(3)},
                    {"Email Client Configuration", qint64(2)},
                    {"Delete Original Message After Filing", true}}}),
    [](const auto& info) { return info.param.name; });

TEST(Writers, WithoutAnyConfigurationFileNothingIsWritten)
{
    // With neither file present there is nothing to start from, and the writer must not leave a
    // user file holding just its own key.
    Global::updateRunConfigurationMode(true);
    EXPECT_FALSE(QFileInfo::exists(userFile()));
}

TEST(Writers, ConcurrentWritersLoseNoChange)
{
    // Starting from an empty dictionary makes the final size count the threads' keys alone.
    writeUser({});
    std::vector<std::thread> writers;
    // Each thread takes its own copy of i, because the loop variable moves on while the thread
    // runs.
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([i] {
            for (int round = 0; round < 5; ++round)
                ConfigurationFile::modify(userFile(), [&](QVariantMap& values) {
                    values.insert(QString("writer %1 round %2").arg(i).arg(round), true);
                });
        });
    for (auto& writer : writers)
        writer.join();
    // 8 threads times 5 rounds give 40 distinct keys. If two threads read the same state and both
    // wrote it back, one key would be lost and the size would be smaller.
    EXPECT_EQ(readUser().size(), 40);
}

// ---- The sync of the administrator's keys ----

TEST(SyncConfigKeys, ReplacesTheDefaultFilingStatusOnce)
{
    writeAdministrators({{"Filing Status", "Filed by ACME"}});
    // The odd capitals show that the default status is recognized without regard to letter case.
    writeUser({{"Filing Status", "filed TO corvane VELL"}});

    Global::syncConfigKeys("ignored", false, "ignored");
    QVariantMap user = readUser();
    EXPECT_EQ(user.value("Filing Status"), "Filed by ACME");
    EXPECT_EQ(user.value("Sync Once"), true);
    // Neither file has a FirmID, so the sync fills in its own default, which then counts as the
    // user's value in the second sync.
    EXPECT_EQ(user.value("FirmID"), "CORV");
    EXPECT_EQ(user.value("Mark Emails as Filed"), true);
    EXPECT_EQ(user.value("File all emails in conversation"), true);
    EXPECT_EQ(user.value("Chrome Browser Authentication Callback"), "http://127.0.0.1:17871/callback");

    writeAdministrators({{"Filing Status", "Filed again"}, {"FirmID", "ACME"}});
    // Changing one key in place keeps Sync Once, which the first sync stored; writeUser would
    // replace the whole file and make the next sync a first one again.
    ConfigurationFile::modify(userFile(), [](QVariantMap& values) {
        values.insert("Filing Status", "Filed to Corvane Vell");
    });
    Global::syncConfigKeys("", true, "");
    user = readUser();
    // Sync Once is already true, so even the default status is no longer replaced.
    EXPECT_EQ(user.value("Filing Status"), "Filed to Corvane Vell");
    EXPECT_EQ(user.value("FirmID"), "CORV");
}

TEST(SyncConfigKeys, KeepsValuesOfTheRightTypeAndReplacesOthers)
{
    writeAdministrators({{"FirmID", "ACME"}, {"Mark Emails as Filed", false}, {"Filing Status", "Filed"}});
    // "yes" is text where a flag belongs, so the administrators' false replaces it. "MINE" has the
    // right type and stays, and "Custom" stays because it is not the default status.
    writeUser({{"FirmID", "MINE"}, {"Mark Emails as Filed", "yes"}, {"Filing Status", "Custom"}});
    Global::syncConfigKeys("", true, "");
    const QVariantMap user = readUser();
    EXPECT_EQ(user.value("FirmID"), "MINE");
    EXPECT_EQ(user.value("Mark Emails as Filed"), false);
    EXPECT_EQ(user.value("Filing Status"), "Custom");
    EXPECT_EQ(user.value("Sync Once"), true);
}

}  // namespace
