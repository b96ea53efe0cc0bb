#include "WatcherPollingSupport.h"

#include "Engine/CheckInJournal.h"
#include "Support/TestProcess.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

using namespace WatcherPolling;

// The request is carried out; only its reply waits, past the kill.
QJsonObject heldReply(const char* method, const char* path)
{
    return {{"method", method}, {"path", path}, {"delay_ms", 50000}};
}

// The installed watcher with the retry on, as a restart after a crash finds the store.
class WatcherResume : public WatcherPollingServerTest {
protected:
    QVariantMap configuration() const override
    {
        return {{"Enable Retry", true}, {"Interval between Retry Attempts", 1.0}};
    }

    QJsonArray versionsAt(const Document& document) const { return serverState(document).value("versions").toArray(); }
    bool heldAtServer(const Document& document) const
    {
        const QJsonObject state = serverState(document);
        return !state.value("checked_out_by").toString().isEmpty() || !state.value("locked_by").toString().isEmpty();
    }
};

TEST_F(WatcherResume, AWatcherKilledMidCheckInLeavesOneVersionOfTheSaveAndNothingCheckedOutOnceRestarted)
{
    struct Case {
        const char* name;
        const char* document;
        QJsonObject fault;
        QString request;  // as checkInRequests() shows it, once the server has it
    };
    const Case cases[] = {
        {"upload stored, its reply lost", "LIB!2001.1", heldReply("POST", "/versions$"), "POST versions"},
        {"release carried out, its reply lost", "LIB!2002.1", heldReply("DELETE", "/lock$"), "DELETE lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document document = checkOut(c.document);
        const QString number = document.id.section('!', 1).section('.', 0, 0);
        const qsizetype versionsBefore = versionsAt(document).size();
        auto editor = trackedInEditor(document, "hold");
        ASSERT_TRUE(server.addFault(c.fault));
        startTheWatcher();
        ASSERT_TRUE(waitUntilShown(document));
        ASSERT_TRUE(editor->command("save", "saved"));
        const QByteArray saved = fileBytes(document.path).value_or(QByteArray());
        ASSERT_TRUE(editor->command("close", "closed"));
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return checkInRequests(number).contains(c.request); }, 30s))
            << checkInRequests(number).join(", ").toStdString();
        killTheWatcher();
        server.control("DELETE", "/_test/faults");

        startTheWatcher();
        ASSERT_TRUE(waitForCheckIn(document));
        // Passes after the check-in find nothing left to send.
        QThread::msleep(2500);
        const QJsonArray versions = versionsAt(document);
        EXPECT_EQ(versions.size(), versionsBefore + 1);
        EXPECT_EQ(latestAtServer(document), saved);
        EXPECT_FALSE(heldAtServer(document));
        EXPECT_TRUE(checkInRequests(number).filter("POST versions").isEmpty()) << "the server had the upload already";
        watcher.reset();
    }
}

// The end asked of the watcher (the session's, the agent's Stop Watcher)
// comes within seconds, though its retry waits on the server: the check-in
// under way is left as a kill would leave it, and the next start finishes it
// with the one upload the server has.
TEST_F(WatcherResume, AnEndAskedForWhileARetryWaitsOnTheServerComesAtOnceAndTheCheckInResumes)
{
    const Document document = checkOut("LIB!2001.1");
    const QString number = "2001";
    const qsizetype versionsBefore = versionsAt(document).size();
    const QByteArray edited = "edited while the server was slow\n";
    {
        QFile file(document.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(edited);
    }
    ASSERT_TRUE(PersistentController::updatePersistent(document.id, {{"currentstatus", "Temporary failure"}}));
    ASSERT_TRUE(server.addFault(heldReply("POST", "/versions$")));
    startTheWatcher();
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return checkInRequests(number).contains("POST versions"); }, 30s))
        << checkInRequests(number).join(", ").toStdString();

    QElapsedTimer ending;
    ending.start();
    ASSERT_EQ(::kill(pid_t(watcher->processId()), SIGTERM), 0);
    ASSERT_TRUE(watcher->waitForExit(10s)) << "the watcher still waits for the server";
    EXPECT_LT(ending.elapsed(), 8000);
    EXPECT_EQ(watcher->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watcher->exitCode(), 0);
    EXPECT_TRUE(logText().contains("A check-in or a configuration sync is under way"));
    EXPECT_EQ(fileBytes(document.path), edited);
    watcher.reset();

    server.control("DELETE", "/_test/faults");
    startTheWatcher();
    ASSERT_TRUE(waitForCheckIn(document));
    EXPECT_EQ(versionsAt(document).size(), versionsBefore + 1);
    EXPECT_EQ(latestAtServer(document), edited);
    EXPECT_FALSE(heldAtServer(document));
    EXPECT_TRUE(checkInRequests(number).filter("POST versions").isEmpty()) << "the server had the upload already";
}

// A run cut off after the copy went to the Trash, before its row went: the server holding what the journal
// says was sent, the retry ends the check-in; anything else is the user's file gone. A power cut can leave the
// journal at the upload though the removal after it reached the disk.
TEST_F(WatcherResume, ARowWhoseCopyLeftWithItsCheckInIsFinishedNotListedAsMissing)
{
    using CheckInStateMachine::State;
    struct Case {
        const char* name;
        const char* document;
        State recorded;
        bool serverHoldsSent;
    };
    const Case cases[] = {
        {"uploaded, the server's latest is what was sent", "LIB!2001.1", State::Uploaded, true},
        {"uploaded, the server's latest is another's", "LIB!2002.1", State::Uploaded, false},
        {"uploading, the server's latest is what was sent", "LIB!2003.1", State::Uploading, true},
        {"uploading, the server's latest is another's", "LIB!2004.1", State::Uploading, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document document = checkOut(c.document);
        const QJsonObject added =
            server.control("POST", "/_test/documents/" + document.id.section('.', 0, 0) + "/versions", {{"size", 3000}})
                .value("data")
                .toObject();
        const QByteArray held = QByteArray::fromHex(added.value("sha256").toString().toLatin1());
        ASSERT_EQ(held.size(), 32);
        CheckInJournal::Entry entry{.state = c.recorded,
                                    .sha256 = c.serverHoldsSent ? held : QByteArray(32, 'x')};
        entry.sent.size = 3000;
        ASSERT_TRUE(CheckInJournal::record(document.id, entry));
        ASSERT_TRUE(QFile::remove(document.path));
        startTheWatcher();

        if (c.serverHoldsSent) {
            ASSERT_TRUE(CorvaneTest::waitUntil(
                [&] { return !PersistentController::isDocumentIDExistsInCache(document.id); }, 20s));
            // Where the release had not gone through yet, it goes now.
            EXPECT_FALSE(heldAtServer(document));
        } else {
            ASSERT_TRUE(CorvaneTest::waitUntil(
                [&] { return row(document, PersistentAttribute::currentstatus).toString() == "Permanent failure"; },
                20s));
            EXPECT_EQ(row(document, PersistentAttribute::failedmessage).toString(),
                      "File doesn't exist in checkout folder.");
        }
        EXPECT_TRUE(checkInRequests(document.id.section('!', 1).section('.', 0, 0)).filter("POST").isEmpty());
        watcher.reset();
    }
}

// A program ended during a check-out's download left that download's temporary and the check-out held, with no
// copy and no row: the watcher's start ends the check-out and removes the temporary; a live download's stays.
TEST_F(WatcherResume, ACheckOutLeftByAProgramEndedDuringItsDownloadEndsAtTheStart)
{
    const Document document = checkOut("LIB!2002.1");
    ASSERT_TRUE(QFile::remove(document.path));
    ASSERT_TRUE(PersistentController::deleteRecord(document.id));
    const QString prefix = checkoutFolder() + ".corvCopy_part-";
    const QString ended =
        prefix + QString::number(CorvaneTest::idOfNoProcess()) + "-checkout=" + document.id + "-Ab12Cd";
    const QString live = prefix + QString::number(QCoreApplication::applicationPid()) + "-checkout=LIB!2001.1-Ef34Gh";
    for (const QString& path : {ended, live}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("part of a document");
    }
    ASSERT_TRUE(heldAtServer(document));

    startTheWatcher();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !QFileInfo::exists(ended); }, 30s));
    EXPECT_FALSE(heldAtServer(document));
    EXPECT_TRUE(QFileInfo::exists(live));
}

TEST_F(WatcherResume, ACheckInAnotherLiveRunHoldsWaitsUncountedAndGoesOnceItIsFree)
{
    struct Case {
        const char* name;
        const char* document;
        bool tracked;         // closed in its editor while held, else a row the retry takes up
        const char* waiting;  // what the watcher says while it waits
    };
    const Case cases[] = {
        {"the retry's row", "LIB!2001.1", false, "Another run holds the check-in of LIB!2001.1"},
        {"a tracked document closed", "LIB!2002.1", true, "; it is looked at again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document document = checkOut(c.document);
        std::unique_ptr<Editor> editor;
        if (c.tracked) {
            editor = trackedInEditor(document, "hold");
        } else {
            ASSERT_TRUE(PersistentController::updatePersistent(document.id, {{"currentstatus", "Temporary failure"}}));
        }
        {
            // This process holds it, as a program busy with its check-in or sync would.
            const CheckInJournal::Claim claim(document.id);
            ASSERT_TRUE(claim.held());
            startTheWatcher();
            if (c.tracked) {
                ASSERT_TRUE(waitUntilShown(document));
                ASSERT_TRUE(editor->command("close", "closed"));
            }
            ASSERT_TRUE(waitForLog(c.waiting, 3, 20s));
            EXPECT_EQ(row(document, PersistentAttribute::retrycount).toLongLong(), 0);
            EXPECT_TRUE(QFileInfo::exists(document.path));
        }
        // Unchanged: the check-in only releases it.
        ASSERT_TRUE(waitForCheckIn(document));
        EXPECT_TRUE(checkInRequests(document.id.section('!', 1).section('.', 0, 0)).filter("POST").isEmpty());
        EXPECT_FALSE(heldAtServer(document));
        watcher.reset();
    }
}

}  // namespace
