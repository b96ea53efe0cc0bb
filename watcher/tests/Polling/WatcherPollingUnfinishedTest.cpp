// Check-ins that an earlier run left unfinished, as the real watcher finds
// them at its start: in the journal, in the checkout folder (a copy set aside
// by a removal that was cut off), or a document whose copy already left. And a
// save that lands while the watcher's own check-in has the copy set aside.
#include "WatcherPollingSupport.h"

#include "Engine/CheckInJournal.h"
#include "Engine/CheckInSettlement.h"
#include "Platform/Trash.h"

#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

using namespace WatcherPolling;
using CheckInStateMachine::State;

const QByteArray kUnsentEdit = "an edit the server never got\n";

// The shipped settings: no retry; the interval only paces the watcher's later looks at the journal.
class WatcherUnfinished : public WatcherPollingServerTest {
protected:
    QVariantMap configuration() const override
    {
        return {{"Enable Retry", false}, {"Interval between Retry Attempts", 1.0}};
    }

    // A new latest version at the server, whose bytes the local copy then holds; the hash of those bytes.
    QByteArray serverHoldsTheCopy(const Document& document)
    {
        const QJsonObject added =
            server.control("POST", "/_test/documents/" + document.id.section('.', 0, 0) + "/versions", {{"size", 3000}})
                .value("data")
                .toObject();
        writeFile(document.path, latestAtServer(document));
        return QByteArray::fromHex(added.value("sha256").toString().toLatin1());
    }

    // The journal entry that a run at that step left, of the local copy as it is now.
    static void journal(const Document& document, State state, const QByteArray& sha256)
    {
        CheckInJournal::Entry entry{.state = state, .sha256 = sha256};
        entry.sent = FileIdentity::of(document.path).value_or(FileIdentity{});
        ASSERT_TRUE(CheckInJournal::record(document.id, entry));
    }

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
    }

    // As the earlier run's release left it.
    void releaseAtServer(const Document& document) const
    {
        server.control("POST", "/_test/documents/" + document.id.section('.', 0, 0), {{"checked_out_by", ""}});
    }

    bool heldAtServer(const Document& document) const
    {
        return !serverState(document).value("checked_out_by").toString().isEmpty();
    }

    bool finished(const Document& document) const
    {
        return !QFileInfo::exists(document.path) && !PersistentController::isDocumentIDExistsInCache(document.id) &&
               !heldAtServer(document);
    }

    QStringList uploads(const Document& document) const
    {
        return checkInRequests(document.id.section('!', 1).section('.', 0, 0)).filter("POST");
    }

    static QStringList hiddenFiles()
    {
        return QDir(checkoutFolder()).entryList({".*"}, QDir::Files | QDir::Hidden).filter(".removing-");
    }

    static QStringList trashed()
    {
        QStringList contents;
        for (const QString& name : QDir(trashFolder()).entryList(QDir::Files))
            contents << QString::fromUtf8(fileBytes(trashFolder() + name).value_or(QByteArray()));
        return contents;
    }

    static QString asideOf(const Document& document, qint64 pid)
    {
        return checkoutFolder() + '.' + QFileInfo(document.path).fileName() + ".removing-" + QString::number(pid);
    }
};

TEST_F(WatcherUnfinished, AtItsStartTheWatcherFinishesOrTellsOfEveryCheckInTheJournalHolds)
{
    const struct {
        const char* name;
        const char* document;
        State state;
        bool serverHolds;
        QJsonObject fault;     // until the watcher has looked at the entry twice
        QVariantMap settings;  // beside the shipped ones
        qint64 retryCount;
        bool finishes;
    } cases[] = {
        {"uploading, the server holds the bytes", "LIB!2001.1", State::Uploading, true, {}, {}, 0, true},
        // Nothing is sent at the start: the user sees the check-in pending.
        {"uploading, the server lacks the bytes", "LIB!2002.1", State::Uploading, false, {}, {}, 0, false},
        // Retried, the unknown answers are no failed attempts; once the server tells, the entry ends.
        {"uploading, the server does not tell", "LIB!2003.1", State::Uploading, true,
         {{"method", "GET"}, {"path", "/versions/latest$"}, {"status", 503}}, {{"Enable Retry", true}}, 0, true},
        // The retry no longer picks a row at its cap; the journal's look does.
        {"uploaded, at the retry's cap", "LIB!2004.1", State::Uploaded, true, {},
         {{"Enable Retry", true}, {"Maximum Retry Attempts", 2}}, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap settings{{"Permanently Delete", false}};
        settings.insert(configuration());
        settings.insert(c.settings);
        writeUserConfiguration(settings);
        const Document document = checkOut(c.document);
        const QByteArray sent = serverHoldsTheCopy(document);
        ASSERT_NO_FATAL_FAILURE(journal(document, c.state, c.serverHolds ? sent : QByteArray(32, 'x')));
        ASSERT_TRUE(PersistentController::updatePersistent(
            document.id, {{"currentstatus", "Temporary failure"}, {"retrycount", c.retryCount}}));
        const QByteArray copy = fileBytes(document.path).value_or(QByteArray());
        if (!c.fault.isEmpty()) {
            ASSERT_TRUE(server.addFault(c.fault));
        }
        startTheWatcher();

        if (!c.fault.isEmpty()) {
            ASSERT_TRUE(waitForLog("Taking up the check-in of " + document.id, 2, 20s));
            EXPECT_EQ(CheckInJournal::read(document.id).entry.state, c.state);
            EXPECT_EQ(row(document, PersistentAttribute::retrycount).toLongLong(), c.retryCount);
            EXPECT_TRUE(QFileInfo::exists(document.path));
            server.control("DELETE", "/_test/faults");
        }
        if (c.finishes) {
            ASSERT_TRUE(CorvaneTest::waitUntil([&] { return finished(document); }, 20s));
            EXPECT_TRUE(trashed().contains(QString::fromUtf8(copy)));
        } else {
            ASSERT_TRUE(CorvaneTest::waitUntil(
                [&] {
                    return row(document, PersistentAttribute::failedmessage)
                        .toString()
                        .startsWith("The check-in was cut off before the server had the changes");
                },
                20s));
            EXPECT_EQ(row(document, PersistentAttribute::currentstatus).toString(), "Temporary failure");
            EXPECT_EQ(CheckInJournal::read(document.id).kind, CheckInJournal::Reading::Kind::None);
            EXPECT_EQ(fileBytes(document.path), copy);
            EXPECT_TRUE(heldAtServer(document));
        }
        EXPECT_TRUE(uploads(document).isEmpty()) << uploads(document).join(", ").toStdString();
        watcher.reset();
    }
}

// The earlier run's upload got no answer, and the user saved again before the watcher's start: the journal's look
// finds the server holding what was sent, and the later save goes in as the next version under the shipped
// settings too, as any closed document's would.
TEST_F(WatcherUnfinished, ALaterSaveBesideAnUnfinishedCheckInGoesInAsTheNextVersion)
{
    const Document document = checkOut("LIB!2001.1");
    const QByteArray sent = serverHoldsTheCopy(document);
    ASSERT_NO_FATAL_FAILURE(journal(document, State::Uploading, sent));
    const QByteArray later = "saved after the upload whose answer never came\n";
    ASSERT_TRUE(saveByRename(document.path, later));
    const qsizetype versionsBefore = serverState(document).value("versions").toArray().size();
    startTheWatcher();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return finished(document); }, 30s))
        << row(document, PersistentAttribute::failedmessage).toString().toStdString();
    EXPECT_EQ(serverState(document).value("versions").toArray().size(), versionsBefore + 1);
    EXPECT_EQ(latestAtServer(document), later);
    EXPECT_EQ(uploads(document).size(), 1) << uploads(document).join(", ").toStdString();
}

// The watcher was killed after the copy went to the Trash, before the row went; the restart finds the copy
// missing. Its check-in ends: no "Permanent failure", and under the shipped settings too.
TEST_F(WatcherUnfinished, ACheckInCutOffAfterTheCopyLeftEndsWithoutAFalseFailure)
{
    const struct {
        const char* name;
        const char* document;
        State state;
        bool released;  // the earlier run ended the check-out
    } cases[] = {
        {"an earlier layout's release step", "LIB!2001.1", State::Uploaded, false},
        {"released", "LIB!2002.1", State::Released, true},
        {"settled", "LIB!2003.1", State::Settled, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Document document = checkOut(c.document);
        const QByteArray sent = serverHoldsTheCopy(document);
        ASSERT_NO_FATAL_FAILURE(journal(document, c.state, sent));
        if (c.released)
            releaseAtServer(document);
        ASSERT_TRUE(Trash::moveToTrash(document.path).isEmpty());
        // Still tracked: the kill left its cache file, its editor long gone.
        ASSERT_NO_FATAL_FAILURE(writeCacheFile(document, CorvaneTest::idOfNoProcess()));
        startTheWatcher();

        bool toldMissing = false;
        ASSERT_TRUE(CorvaneTest::waitUntil(
            [&] {
                toldMissing = toldMissing ||
                              row(document, PersistentAttribute::currentstatus).toString() == "Permanent failure";
                return finished(document);
            },
            20s))
            << row(document, PersistentAttribute::failedmessage).toString().toStdString();
        EXPECT_FALSE(toldMissing);
        EXPECT_TRUE(uploads(document).isEmpty());
        watcher.reset();
    }
}

class WatcherUnfinishedToTheTrash : public WatcherUnfinished {
protected:
    QVariantMap configuration() const override
    {
        QVariantMap values = WatcherUnfinished::configuration();
        values.insert("Permanently Delete", false);
        return values;
    }
};

// A document given back without a change: the watcher is killed the moment its copy reaches the Trash, before
// its row can go. The restart finds the copy gone with its check-in, not lost: no "Permanent failure", and
// nothing is left.
TEST_F(WatcherUnfinishedToTheTrash, AReleaseCutOffAfterTheCopyLeftEndsWithoutAFalseFailure)
{
    const Document document = checkOut("LIB!2001.1");
    auto editor = trackedInEditor(document, "hold");
    QDir().mkpath(trashFolder());
    startTheWatcher();
    ASSERT_TRUE(waitUntilShown(document));
    const pid_t pid = pid_t(watcher->processId());
    const OnArrival trashed(
        trashFolder(), [&](const QString& name) { return name == QFileInfo(document.path).fileName(); },
        [pid] { ::kill(pid, SIGKILL); });
    ASSERT_TRUE(editor->command("close", "closed"));
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return trashed.happened(); }, 30s));
    watcher->waitForExit(10s);
    watcher.reset();
    EXPECT_FALSE(QFileInfo::exists(document.path));

    startTheWatcher();
    bool toldMissing = false;
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] {
            toldMissing =
                toldMissing || row(document, PersistentAttribute::currentstatus).toString() == "Permanent failure";
            return finished(document);
        },
        20s))
        << row(document, PersistentAttribute::failedmessage).toString().toStdString();
    EXPECT_FALSE(toldMissing);
    EXPECT_TRUE(uploads(document).isEmpty());
    EXPECT_EQ(CheckInJournal::read(document.id).kind, CheckInJournal::Reading::Kind::None);
}

// A removal cut off by a kill left the copy set aside under a hidden name. At the start it goes where its
// bytes tell: to the Trash where the server holds them, back to its path where that is free, else it stays
// and the user is told where.
TEST_F(WatcherUnfinished, ACopyACutOffRemovalSetAsideIsPutAwayAtTheStart)
{
    enum class Leftover { SentBytes, UnsentPathFree, UnsentPathTaken };
    const struct {
        const char* name;
        const char* document;
        Leftover leftover;
    } cases[] = {
        {"the bytes the server holds", "LIB!2001.1", Leftover::SentBytes},
        {"bytes the server lacks, the path free", "LIB!2002.1", Leftover::UnsentPathFree},
        {"bytes the server lacks, the path taken", "LIB!2003.1", Leftover::UnsentPathTaken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Document document = checkOut(c.document);
        const QString aside = asideOf(document, CorvaneTest::idOfNoProcess());
        QByteArray setAside = kUnsentEdit;
        if (c.leftover == Leftover::SentBytes) {
            const QByteArray sent = serverHoldsTheCopy(document);
            ASSERT_NO_FATAL_FAILURE(journal(document, State::Released, sent));
            releaseAtServer(document);
            setAside = fileBytes(document.path).value_or(QByteArray());
        } else {
            writeFile(document.path, kUnsentEdit);
        }
        ASSERT_EQ(std::rename(QFile::encodeName(document.path).constData(), QFile::encodeName(aside).constData()), 0);
        if (c.leftover == Leftover::UnsentPathTaken)
            writeFile(document.path, "a later save\n");
        startTheWatcher();

        switch (c.leftover) {
        case Leftover::SentBytes:
            ASSERT_TRUE(CorvaneTest::waitUntil([&] { return finished(document); }, 20s));
            EXPECT_TRUE(trashed().contains(QString::fromUtf8(setAside)));
            break;
        case Leftover::UnsentPathFree:
            ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !QFileInfo::exists(aside); }, 20s));
            EXPECT_EQ(fileBytes(document.path), kUnsentEdit);
            EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache(document.id));
            break;
        case Leftover::UnsentPathTaken:
            ASSERT_TRUE(CorvaneTest::waitUntil(
                [&] {
                    return row(document, PersistentAttribute::failedmessage).toString() ==
                           "A copy that an interrupted removal left aside is kept at " + aside;
                },
                20s));
            EXPECT_EQ(fileBytes(aside), kUnsentEdit);
            EXPECT_EQ(fileBytes(document.path), "a later save\n");
            break;
        }
        EXPECT_EQ(hiddenFiles().size(), c.leftover == Leftover::UnsentPathTaken ? 1 : 0)
            << hiddenFiles().join(", ").toStdString();
        EXPECT_TRUE(uploads(document).isEmpty());
        watcher.reset();
    }
}

TEST_F(WatcherUnfinished, ASaveThatLandsWhileTheCopyIsSetAsideIsKeptAndCheckedInNext)
{
    const Document document = checkOut("LIB!2001.1");
    const qsizetype versionsBefore = serverState(document).value("versions").toArray().size();
    const QByteArray later = "saved while the copy was set aside\n";
    auto editor = trackedInEditor(document, "hold");
    startTheWatcher();
    ASSERT_TRUE(waitUntilShown(document));
    ASSERT_TRUE(editor->command("save", "saved"));
    const QByteArray first = fileBytes(document.path).value_or(QByteArray());
    // The path is free while the copy is set aside.
    std::atomic<bool> saved{false};
    const OnArrival saving(
        checkoutFolder(), [&](const QString& name) { return isSetAside(name, document.path); },
        [&] { saved = saveByRename(document.path, later); });
    ASSERT_TRUE(editor->command("close", "closed"));

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return saving.happened(); }, 30s));
    ASSERT_TRUE(saved);
    // The check-in does not call the later save sent; the watcher keeps the document for the check-in that sends it.
    ASSERT_TRUE(waitForCheckIn(document));
    const QJsonArray versions = serverState(document).value("versions").toArray();
    ASSERT_EQ(versions.size(), versionsBefore + 2);
    const QJsonObject checkedIn = versions.at(versions.size() - 2).toObject();
    EXPECT_EQ(QByteArray::fromBase64(checkedIn.value("content_base64").toString().toLatin1()), first);
    EXPECT_EQ(latestAtServer(document), later);
    EXPECT_TRUE(
        logText().contains("$$$Push document result : (false, " + CheckInAndCheckOutManager::savedMeanwhileMessage()));
    EXPECT_FALSE(logText().contains("Unable to check in due to conflicts."));
    EXPECT_FALSE(heldAtServer(document));
    EXPECT_TRUE(hiddenFiles().isEmpty());
}

}  // namespace
