/*
 * Runs the watcher's delegate inside the test process, hands it open URLs and checks what it does
 * with them through the log text, the stored hand-over record, the automation flags and the lists
 * of restored documents. The first tests pair a stored record with requests that do or don't name
 * its file. The later ones write the automation switch first, since the request's automation
 * parameters are expected to count only after that.
 */
#include "WatcherTestSupport.h"

#include "HelperFunctions.h"
#include "PersistentManager.h"

#include <thread>

namespace {

using namespace WatcherTest;

// The space in the path has to survive the encoding in noticeURL and the decoding in open, or the
// SameFile case would not match.
const QString kRecordPath = QStringLiteral("/home/u/Documents/Corvane/Report (1v2).docx");
// Part of a log message; logCount counts occurrences of a substring, so the rest of the line
// doesn't matter.
const QString kIgnored = QStringLiteral("names another file than the hand-over record");

void storeHandOverRecord()
{
    NotificationController::Notify(QStringLiteral("open"), kRecordPath, QStringLiteral("LIB!1.2"), 10,
                                   QStringLiteral("op"), QStringLiteral("au"), QStringLiteral("m"),
                                   QStringLiteral("c"));
}

struct OpenCase {
    const char* name;
    QString url;
    bool taken;
};

// The base fixture already derives from testing::Test, so only WithParamInterface is added;
// TestWithParam would bring in a second Test base.
class WatcherAppOpenRequest : public WatcherAppInProcess, public testing::WithParamInterface<OpenCase> {};

TEST_P(WatcherAppOpenRequest, ActsOnTheHandOverRecordOnlyForItsOwnFile)
{
    storeHandOverRecord();
    delegate.open(GetParam().url);
    EXPECT_EQ(logCount(QStringLiteral("NotificationData - open, ") + kRecordPath), GetParam().taken ? 1 : 0);
    EXPECT_EQ(logCount(kIgnored), GetParam().taken ? 0 : 1);
    // The record stays for the other programs.
    EXPECT_EQ(NotificationController::GetNotification2().filepath, kRecordPath);
}

// The last case appends a bare "&filename" after a matching one and expects the request to be
// ignored, so the later key without a value must win. The names become test name suffixes and must
// stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Requests, WatcherAppOpenRequest,
    testing::Values(OpenCase{"SameFile", NotificationController::noticeURL(kOpenBase, {{"filename", kRecordPath}, {"processid", "5"}}), true},
                    OpenCase{"SchemeInCapitalsOtherHost", NotificationController::noticeURL(QStringLiteral("CORVOPEN://elsewhere"), {{"filename", kRecordPath}}), true},
                    OpenCase{"OtherFile", NotificationController::noticeURL(kOpenBase, {{"filename", "/home/u/Documents/Corvane/Old.docx"}}), false},
                    OpenCase{"NoFileName", kOpenBase, false},
                    OpenCase{"FileNameRemovedAgain", NotificationController::noticeURL(kOpenBase, {{"filename", kRecordPath}}) + "&filename", false}),
    [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

// With no record stored there is nothing to compare, so not even the mismatch message may appear.
TEST_F(WatcherAppInProcess, WithoutHandOverRecordAnOpenRequestDoesNothingMore)
{
    delegate.open(NotificationController::noticeURL(kOpenBase, {{"filename", kRecordPath}}));
    EXPECT_EQ(logCount(QStringLiteral("NotificationData")), 0);
    EXPECT_EQ(logCount(kIgnored), 0);
}

struct Flags {
    bool automation;
    bool loadCache;
    bool terminate;
    bool operator==(const Flags&) const = default;
};

// Reads the flags on a fresh thread, so values kept per thread by open would show up as false. The
// join comes before the return because the lambda writes to a local by reference.
Flags flagsSeenFromAWorker()
{
    Flags flags{};
    std::thread([&flags] {
        flags = {HelperFunctions::isAutomationEnabled(), HelperFunctions::cacheDataExists(),
                 HelperFunctions::terminateFlagExists()};
    }).join();
    return flags;
}

TEST_F(WatcherAppInProcess, TheAutomationFlagsFollowTheLastRequestOnlyUnderTheSwitch)
{
    const QString all = kOpenBase + "?automation=true&loadcache=true&terminate=true&filename=%252Ftmp%252Fa.docx";
    delegate.open(all);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(flagsSeenFromAWorker(), (Flags{false, false, false}));

    switchAutomationOn();
    delegate.open(all);
    EXPECT_EQ(flagsSeenFromAWorker(), (Flags{true, true, true}));
    // Parameters left out fall back to false instead of keeping the true of the request before.
    delegate.open(kOpenBase + "?automation=true&filename=%252Ftmp%252Fb.docx");
    EXPECT_EQ(flagsSeenFromAWorker(), (Flags{true, false, false}));
    // The value is matched case-sensitively: "TRUE" doesn't enable automation, and loadcache and
    // terminate then stay false although both say true.
    delegate.open(kOpenBase + "?automation=TRUE&loadcache=true&terminate=true");
    EXPECT_EQ(flagsSeenFromAWorker(), (Flags{false, false, false}));
    delegate.open(kOpenBase);
    EXPECT_EQ(flagsSeenFromAWorker(), (Flags{false, false, false}));
}

TEST_F(WatcherAppInProcess, AnAutomationRequestStoresTheRecordOfItsFileAndActsOnIt)
{
    switchAutomationOn();
    // The file name is encoded twice: %252F becomes %2F and then a slash, %2520 becomes %20 and
    // then a space, giving "/tmp/a b.docx".
    delegate.open(kOpenBase + "?automation=true&filename=%252Ftmp%252Fa%2520b.docx");
    const NotificationController::LinkNotification record = NotificationController::GetNotification2();
    EXPECT_EQ(record.command, "open");
    EXPECT_EQ(record.filepath, "/tmp/a b.docx");
    EXPECT_EQ(record.documentid, "0");
    EXPECT_EQ(record.operatorName, "COMPONENT_TESTING");
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000$)").match(record.modifiedDate).hasMatch())
        << record.modifiedDate.toStdString();
    EXPECT_EQ(logCount(QStringLiteral("NotificationData - open, /tmp/a b.docx")), 1);
}

TEST_F(WatcherAppInProcess, AnAutomationLoadCacheRequestRestoresOnlyWhatIsNotYetRestored)
{
    Global::setServerURL(QStringLiteral("dms.example"));
    const PersistentManager manager;
    const auto record = [](const QString& path) {
        return FileInfo(3, true, QStringLiteral("LIB!1.1"), false, false, path, QStringLiteral("dms.example"), false);
    };
    manager.serialize(record(QStringLiteral("/tmp/one.docx")));
    delegate.loadCacheData();
    ASSERT_EQ(delegate.dictSerializeList().size(), 1);

    // Written after the first load, so this record is on disk but not yet in the delegate's list,
    // while one.docx is in both.
    manager.serialize(record(QStringLiteral("/tmp/two.docx")));
    switchAutomationOn();
    delegate.open(kOpenBase + "?automation=true&loadcache=true&filename=%252Ftmp%252Fone.docx");
    EXPECT_EQ(delegate.dictSerializeList().keys(), (QStringList{"/tmp/one.docx", "/tmp/two.docx"}));
    EXPECT_EQ(delegate.userActionWatcher().openDocuments().keys(), (QStringList{"/tmp/one.docx", "/tmp/two.docx"}));
    EXPECT_EQ(logCount(QStringLiteral("**/tmp/one.docx already exists in the list")), 1);
}

}  // namespace
