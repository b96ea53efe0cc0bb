/*
 * Exercises what the agent does when it launches a document: the request that reaches the watcher
 * process and the record left in the persistent store. The watcher is a child process running this
 * same test binary in another mode, which prints what it receives for the fixture to parse. Tests
 * that read those requests start the watcher first, trigger launches through the delegate, wait
 * for a known last file in the output, then look the record up by document id. The later tests do
 * without a watcher.
 */
#include "AgentTestSupport.h"

#include "AppDelegate.h"

#include "Doubles/RecordingUserNotifications.h"
#include "Engine/PersistentController.h"
#include "Foundation/XCTestHelper.h"
#include "Messaging/NotificationController.h"
#include "Platform/ProgramIdentity.h"
#include "Platform/UrlChannel.h"
#include "Session/Global.h"
#include "Support/ChildMode.h"
#include "Support/Unprivileged.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cstdio>

using namespace AgentTest;
using CorvaneTest::TestProcess;

namespace {

const QString kServer = QStringLiteral("dms.example.com");
const QString kUser = QStringLiteral("JDOE");

}  // namespace

// Listens in the watcher's place and prints each URL it is given.
CORVANE_TEST_CHILD_MODE(watcherInPlace)
{
    UrlReceiver receiver;
    // A failed listen ends the child before it prints "listening", so startWatcher() reports the
    // failure with the child's error output.
    if (!receiver.listen(QStringLiteral("com.corvane.useractionwatcher")))
        return 1;
    QObject::connect(&receiver, &UrlReceiver::urlReceived, [](const QString& url) {
        std::printf("received %s\n", url.toUtf8().constData());
        // Output to a pipe is buffered in blocks, so without the flush the line would stay in the
        // child while the parent's wait runs out.
        std::fflush(stdout);
    });
    // Printed after listening and connecting, so a parent that has seen this line can send without
    // losing a request.
    std::puts("listening");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

namespace {

// The agent as it runs for a user (no unit-test marker, so the store keeps
// what it is given), signed in to a server, with a stand-in for the watcher.
class AgentHandOver : public testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("UnitTest");
        ProgramIdentity::set("com.corvane.vellagent", "Corvane Agent", "Corvane Agent (Mac)");
        Global::setServerURL(kServer);
        Global::setUserID(kUser);
    }

    void startWatcher()
    {
        watcher = std::make_unique<TestProcess>(QCoreApplication::applicationFilePath(), QStringList{},
                                                CorvaneTest::childEnvironment("watcherInPlace"));
        ASSERT_FALSE(watcher->waitForLine("listening", 10s).isEmpty()) << watcher->standardError().toStdString();
    }

    // What the watcher was asked to open until a request for `last` came:
    // each file with its process id.
    QList<std::pair<QString, QString>> openRequestsUntil(const QString& last)
    {
        // The URL arrives percent-encoded, so the path is encoded for the search too, with slashes
        // kept: "a b.txt" is looked for as "a%20b.txt". EXPECT is used because ASSERT cannot
        // return from a function with a result.
        EXPECT_FALSE(watcher->waitForLine(QUrl::toPercentEncoding(last, "/"), 10s).isEmpty())
            << watcher->standardOutput().toStdString();
        QList<std::pair<QString, QString>> requests;
        for (const QByteArray& line : watcher->standardOutput().split('\n')) {
            // Skips the "listening" line and the empty piece after the last newline; the prefix is
            // the 9 characters cut off below.
            if (!line.startsWith("received "))
                continue;
            const QUrl url(QString::fromUtf8(line.mid(9)));
            EXPECT_EQ(url.adjusted(QUrl::RemoveQuery).toString(), "corvopen://com.corvane.useractionwatcher");
            const QUrlQuery query(url);
            // Full decoding gives back the path as it is on disk, so callers can compare it with
            // the one they launched.
            requests.append({query.queryItemValue("filename", QUrl::FullyDecoded), query.queryItemValue("processid")});
        }
        return requests;
    }

    static QString documentFile(const QString& name, const QByteArray& content = "document bytes")
    {
        const QString path = Global::getDownloadDirectory() + name;
        CorvaneTest::writeBytes(path, content);
        return path;
    }

    // Returns an empty record when the store has no row for the id, which callers test with
    // isEmpty(). Two rows for one id fail the test.
    static CacheRecord recordOf(const QString& documentID)
    {
        const QList<CacheRecord> rows = PersistentController::getAllRecordsFor("documentid", {documentID}).data;
        EXPECT_LE(rows.size(), 1);
        return rows.value(0);
    }

    // The attributes of a record that hold a value.
    static QStringList filledAttributes(const CacheRecord& record)
    {
        QStringList names;
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            if (it.value() && !it.value()->isNull())
                names << it.key();
        // Sorted like kDownloadRecordAttributes, so the two lists compare equal whatever order the
        // record iterates in.
        names.sort();
        return names;
    }

    // A missing attribute and one without a value both come back as a null QVariant, so a check on
    // either fails as a comparison instead of throwing.
    static QVariant value(const CacheRecord& record, const QString& name) { return record.value(name).value_or(QVariant()); }

    std::unique_ptr<TestProcess> watcher;
    RecordingUserNotifications::Installation notifications = RecordingUserNotifications::installed();
    // Constructed with the fixture, hence before SetUp() sets the identity, server and user.
    // Declared after the notifications, it is created once the recorder is installed and destroyed
    // before it goes.
    AppDelegate delegate;
};

// The record's 17 entries, and the two counters the store starts at their defaults.
const QStringList kDownloadRecordAttributes = [] {
    QStringList names{"author",       "createDate",   "currentstate", "database",      "docid",    "documentid",
                      "documentname", "filesize",     "fullfilepath", "lastModifiedDate", "lastaction", "previousstate",
                      "processid",    "server",       "type",         "userid",        "version"};
    names << "mappingcode" << "retrycount";
    names.sort();
    return names;
}();

// The record outlives the request that announced it and stays for the
// watcher: only a request of a client of the agent's channel that names its
// file opens it. A link naming it (which any page can make the desktop open)
// opens nothing.
TEST_F(AgentHandOver, OnlyAClientsRequestNamingTheRecordsFileOpensItAndRecordsItAsDownloaded)
{
    startWatcher();
    const QString path = documentFile("Report (1234.v2).docx", "twelve bytes");
    // The 99 matches neither the 12 bytes on disk nor the process id 0 expected below, so a value
    // copied from the notice into either place would show.
    NotificationController::Notify("Open", path, "LIB!1234.2", 99, kUser, "Jane Doe", "01/01/20", "01/01/19");

    delegate.openFrom(NotificationController::noticeURL("corvdoc://open", {{"filename", path + ".old"}}),
                      UrlSource::Client);
    delegate.openFrom(NotificationController::noticeURL("cvlmenu:x", {{"filename", path}}), UrlSource::Desktop);
    // Read between the refused requests and the matching one; read any later, it could not show
    // that the first two stored nothing.
    const CacheRecord untouched = recordOf("LIB!1234.2");
    delegate.openFrom(NotificationController::noticeURL("corvdoc://open", {{"filename", path}}), UrlSource::Client);
    // A last request marks the end of what the watcher is told.
    const QString marker = documentFile("Marker.txt");
    // Launched as a relaunch, the marker reaches the watcher without adding a record.
    delegate.LaunchApplication(marker, "Open", "LIB!9.1", 0, kUser, "", "", "", true);

    EXPECT_TRUE(untouched.isEmpty());
    EXPECT_EQ(openRequestsUntil(marker), (QList<std::pair<QString, QString>>{{path, "0"}, {marker, "0"}}));
    const CacheRecord record = recordOf("LIB!1234.2");
    EXPECT_EQ(filledAttributes(record), kDownloadRecordAttributes);
    // "LIB!1234.2" splits into database LIB, docid 1234 and version 2.
    EXPECT_EQ(value(record, "docid"), "1234");
    EXPECT_EQ(value(record, "database"), "LIB");
    EXPECT_EQ(value(record, "version"), "2");
    EXPECT_EQ(value(record, "documentname"), "Report");
    EXPECT_EQ(value(record, "author"), "Jane Doe");
    EXPECT_EQ(value(record, "userid"), kUser);
    EXPECT_EQ(value(record, "fullfilepath"), path);
    EXPECT_EQ(value(record, "server"), kServer);
    EXPECT_EQ(value(record, "filesize").toLongLong(), 12) << "the file's own size, not the record's";
    EXPECT_EQ(value(record, "lastModifiedDate").toDateTime(), Global::getFileModifiedDate(path));
    EXPECT_EQ(value(record, "currentstate"), "Download");
    EXPECT_EQ(value(record, "lastaction"), "0");
    EXPECT_EQ(value(record, "previousstate"), "0");
    EXPECT_EQ(value(record, "processid").toLongLong(), 0);
    EXPECT_EQ(NotificationController::GetNotification2().filepath, path) << "the record stays for its peers";
    EXPECT_TRUE(notifications->delivered().isEmpty());
}

// One launch and its expected outcome; idParts is compared only when recorded is true.
struct LaunchCase {
    const char* name;
    QString documentID;
    bool fileExists;
    bool relaunch;
    bool recorded;
    QStringList idParts;  // docid, database, version
};

// GoogleTest finds this overload through the type's namespace and prints the case name on failure
// instead of the raw bytes.
void PrintTo(const LaunchCase& row, std::ostream* out)
{
    *out << row.name;
}

// Adds only the parameter interface, because AgentHandOver already derives from testing::Test and
// TestWithParam would bring in a second Test base.
class AgentLaunch : public AgentHandOver, public testing::WithParamInterface<LaunchCase> {};

TEST_P(AgentLaunch, TellsTheWatcherAndRecordsOnlyAFirstLaunch)
{
    const LaunchCase& c = GetParam();
    startWatcher();
    const QString path = c.fileExists ? documentFile("Plan.xlsx") : Global::getDownloadDirectory() + "Gone.xlsx";
    // One second of slack lets a date stored in whole seconds pass: a launch at 5.7 s stored as 5
    // still lies after 4.7.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    // The launch reports true in every row, even for a relaunch or a missing file, so the result
    // says nothing about whether a record was made.
    EXPECT_TRUE(delegate.LaunchApplication(path, "Open", c.documentID, 4096, kUser, "Jane Doe", "x", "y", c.relaunch));

    // Although 4096 is passed in, the request carries process id 0.
    EXPECT_EQ(openRequestsUntil(path), (QList<std::pair<QString, QString>>{{path, "0"}}));
    const CacheRecord record = recordOf(c.documentID);
    ASSERT_EQ(!record.isEmpty(), c.recorded);
    if (!c.recorded)
        return;
    // An id without separators leaves all three parts without text, which toString() turns into
    // the empty strings of that row.
    EXPECT_EQ((QStringList{value(record, "docid").toString(), value(record, "database").toString(),
                           value(record, "version").toString()}),
              c.idParts);
    EXPECT_EQ(value(record, "documentname"), c.fileExists ? "Plan.xlsx" : "Gone.xlsx");
    if (!c.fileExists) {
        EXPECT_EQ(value(record, "filesize").toLongLong(), 0);
        EXPECT_GE(value(record, "createDate").toDateTime(), before);
        EXPECT_GE(value(record, "lastModifiedDate").toDateTime(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AgentHandOver, AgentLaunch,
    testing::Values(LaunchCase{"FirstLaunch", "LIB!77.3", true, false, true, {"77", "LIB", "3"}},
                    LaunchCase{"ARelaunchRecordsNothing", "LIB!77.3", true, true, false, {}},
                    LaunchCase{"AnIdWithoutSeparators", "LIB77", true, false, true, {"", "", ""}},
                    LaunchCase{"AMissingFileIsRecordedWithTheDatesOfNow", "LIB!78.1", false, false, true,
                               {"78", "LIB", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Root may write any file, so the user's own read-only file is tried as an ordinary user.
TEST_F(AgentHandOver, AReadOnlyFileIsNotRecorded)
{
    const QString path = documentFile("Locked.docx");
    const bool unrecorded = CorvaneTest::runAsUnprivilegedUser([&] {
        QFile::setPermissions(path, QFile::ReadOwner);
        // The launch still reports true for a read-only file, so the look-up is what proves
        // nothing was stored; && makes it run after the launch.
        return delegate.LaunchApplication(path, "Open", "LIB!5.1", 1, kUser, "Jane Doe", "", "") &&
               !PersistentController::isDocumentIDExistsInCache("LIB!5.1");
    });
    EXPECT_TRUE(unrecorded);
}

// No watcher runs: a notice to it would fail and tell the user so.
TEST(AgentCommonLaunch, DoesNothingInAUnitTestRun)
{
    ASSERT_TRUE(XCTestHelper::isRunningTests());
    const auto notifications = RecordingUserNotifications::installed();
    AppDelegate delegate;
    // The file is never created, so true here does not mean that anything was opened.
    EXPECT_TRUE(Common().LaunchApplication(Global::getDownloadDirectory() + "a.docx", "Open", "LIB!1.1", 0, "JDOE",
                                           "Jane Doe", "", ""));
    EXPECT_TRUE(notifications->delivered().isEmpty());
}

struct NameCase {
    QString file;
    QString name;
};

class AgentFileName : public testing::TestWithParam<NameCase> {};

TEST_P(AgentFileName, IsTheNameBeforeTheLastBracket)
{
    EXPECT_EQ(AppDelegate::getFileNameOnly("/home/u/Documents/Corvane/" + GetParam().file), GetParam().name);
}

// "a (1) (2).docx" is cut at its last opening bracket and loses the space before it, leaving "a
// (1)". A name without a bracket, such as "notes.txt", keeps its extension.
INSTANTIATE_TEST_SUITE_P(AgentHandOver, AgentFileName,
                         testing::Values(NameCase{"Budget 2021 (4711.3).xlsx", "Budget 2021"},
                                         NameCase{"notes.txt", "notes.txt"},
                                         NameCase{"a (1) (2).docx", "a (1)"}));

}  // namespace
