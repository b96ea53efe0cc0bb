#include "EngineServerFixture.h"

#include "Engine/CheckInJournal.h"
#include "Engine/PersistentStore.h"
#include "Support/ChildMode.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QThread>

#include <csignal>
#include <cstdio>

using namespace EngineServerFixture;

namespace {

// The documents the test server makes of uploads, in turn.
const QString kFirstNewDocument = QStringLiteral("LIB!5002");
const QString kSecondNewDocument = QStringLiteral("LIB!5003");

const QByteArray kEdit = QByteArray(256 * 1024, 'r') + "\nend of the resumed edit\n";

// The process the test kills, and the one after it: a check-in of the local
// copy, a round of the retry over what the store offers it, a save and sync
// of the copy, or the user's way out of a conflict (as a new version, or as
// a new document in a folder the user picked).
enum class Runner { CheckIn, Retry, Sync, ResolveAsVersion, ResolveAsDocument };

const char* runnerName(Runner runner)
{
    switch (runner) {
    case Runner::CheckIn:
        return "checkin";
    case Runner::Retry:
        return "retry";
    case Runner::Sync:
        return "sync";
    case Runner::ResolveAsVersion:
        return "resolve-version";
    case Runner::ResolveAsDocument:
        return "resolve-document";
    }
    return "";
}

QJsonObject heldReply(const char* method, const char* path, int status)
{
    // Status 0 lets the server carry the request out; only its reply waits.
    QJsonObject fault{{"method", method}, {"path", path}, {"delay_ms", 50000}};
    if (status != 0)
        fault.insert("status", status);
    return fault;
}

class EngineCheckInResume : public EngineServerTest {
protected:
    void writeEdit() { saveLocalCopy(kEdit); }

    QProcessEnvironment environment(Runner runner) const
    {
        QProcessEnvironment environment = CorvaneTest::childEnvironment("EngineCheckInResumeProcess");
        environment.insert("CORVANE_TEST_SERVER_NAME", server.serverName());
        environment.insert("CORVANE_TEST_TOKEN", Global::SAMLToken());
        environment.insert("CORVANE_LOCAL_COPY", localCopy());
        environment.insert("CORVANE_TEST_RUNNER", runnerName(runner));
        environment.insert("CORVANE_TEST_OPTION", option == CheckInOptions::ReplaceOriginal ? "replace"
                                                  : option == CheckInOptions::NewDocument   ? "document"
                                                                                            : "version");
        return environment;
    }

    // The document checked out afresh and edited, the fault in place; a retried document's first try
    // failed for a moment and left its row to the retry.
    void startEdited(Runner runner, const QJsonObject& fault)
    {
        startOver();
        checkOutLocalCopy();
        writeEdit();
        if (runner == Runner::Retry) {
            PersistentController::updatePersistent(
                DocumentID, {{rawValue(PersistentAttribute::currentstatus), rawValue(Persistentresult::temporaryfailed)}});
        }
        ASSERT_TRUE(server.addFault(fault));
    }

    // Starts a run, and kills it once `request` is in the server's log.
    void killOnceArrived(Runner runner, const QString& request)
    {
        clearRequests();
        CorvaneTest::TestProcess killed(QCoreApplication::applicationFilePath(), {}, environment(runner));
        const auto arrived = [&] { return documentRequests().find(request.toStdString()) != std::string::npos; };
        ASSERT_TRUE(CorvaneTest::waitUntil(arrived, 30s)) << documentRequests();
        ASSERT_EQ(::kill(pid_t(killed.processId()), SIGKILL), 0);
        killed.waitForExit(10s);
        ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit);
    }

    // A fresh run, after the fault is gone (or with `fault` in its place); whether its check-in finished.
    bool restart(Runner runner, const QJsonObject& fault = {})
    {
        server.control("DELETE", "/_test/faults");
        if (!fault.isEmpty()) {
            EXPECT_TRUE(server.addFault(fault));
        }
        CorvaneTest::TestProcess fresh(QCoreApplication::applicationFilePath(), {}, environment(runner));
        EXPECT_TRUE(fresh.waitForExit(60s));
        return fresh.exitStatus() == QProcess::NormalExit && fresh.exitCode() == 0;
    }

    // Checked out or locked: a lock is a check-out to its holder.
    bool heldOnServer() const
    {
        const QJsonObject state = serverState();
        return !state.value("checked_out_by").toString().isEmpty() || !state.value("locked_by").toString().isEmpty();
    }

    // The check-in option of the runs the test starts.
    CheckInOptions option = CheckInOptions::NewVersion;

    // The edit on the server once (a new version, or the replaced content of the last one), the
    // document released, the row and the copy gone, no conflict.
    void expectOneVersionFinished(CheckInOptions option = CheckInOptions::NewVersion)
    {
        ASSERT_EQ(versionsOnServer().size(), option == CheckInOptions::ReplaceOriginal ? 2 : 3);
        EXPECT_EQ(latestOnServer(), kEdit);
        EXPECT_FALSE(heldOnServer());
        expectFinished();
    }
};

}  // namespace

CORVANE_TEST_CHILD_MODE(EngineCheckInResumeProcess)
{
    qunsetenv("UnitTest");
    ServerSession session(qEnvironmentVariable("CORVANE_TEST_SERVER_NAME"), qEnvironmentVariable("CORVANE_TEST_TOKEN"));
    Global::GetUserCredentials();
    RestApiVersion2::install();
    LoginManager::shared();
    const bool retry = qEnvironmentVariable("CORVANE_TEST_RUNNER") == QLatin1String("retry");
    // Selected first: reading the configuration for the retry's limit loads the session's option again.
    const QList<CacheRecord> selected = retry ? PersistentController::getRetryItems().data : QList<CacheRecord>();
    const QString option = qEnvironmentVariable("CORVANE_TEST_OPTION");
    Global::setCheckInOptionsType(option == QLatin1String("replace")    ? CheckInOptions::ReplaceOriginal
                                  : option == QLatin1String("document") ? CheckInOptions::NewDocument
                                                                        : CheckInOptions::NewVersion);
    Global::handOverSession();
    CheckInAndCheckOutManager engine;
    const QString localCopy = qEnvironmentVariable("CORVANE_LOCAL_COPY");
    const QString runner = qEnvironmentVariable("CORVANE_TEST_RUNNER");
    if (runner == QLatin1String("sync")) {
        // The integration application hands over the document as the editor saved it, beside the copy.
        const QString saved = QFileInfo(localCopy).absolutePath() + QStringLiteral("/../Saved copy.docx");
        QFile::remove(saved);
        return QFile::copy(localCopy, saved) && engine.saveAndSync(DocumentID, saved, localCopy, QString()) ? 0 : 1;
    }
    if (runner.startsWith(QLatin1String("resolve-"))) {
        const bool asDocument = runner == QLatin1String("resolve-document");
        return engine
                       .resolveConflict(DocumentID, localCopy,
                                        asDocument ? CheckInOptions::NewDocument : CheckInOptions::NewVersion,
                                        QStringLiteral("LIB!77"), asDocument, QString())
                       .status
                   ? 0
                   : 1;
    }
    if (!retry)
        return engine.checkInDocument(DocumentID, localCopy).status ? 0 : 1;
    // What the retry runs: every row it selects, checked in from the path the row names.
    int finished = 0;
    for (const CacheRecord& record : selected) {
        const QString docid = record.value(QStringLiteral("documentid")).value_or(QVariant()).toString();
        finished += engine.retryCheckin(docid, localCopy) ? 1 : 0;
    }
    return finished == 1 ? 0 : 1;
}

// Holds the document's check-in, as a run busy with its upload would, until it is killed.
CORVANE_TEST_CHILD_MODE(EngineCheckInClaimHolder)
{
    qunsetenv("UnitTest");
    const CheckInJournal::Claim claim(DocumentID);
    std::printf(claim.held() ? "claimed\n" : "refused\n");
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}

TEST_F(EngineCheckInResume, ARunSkipsACheckInAnotherLiveProcessHoldsAndTakesItOverOnceThatOneIsGone)
{
    checkOutLocalCopy();
    writeEdit();
    {
        CorvaneTest::TestProcess holder(QCoreApplication::applicationFilePath(), {},
                                        CorvaneTest::childEnvironment("EngineCheckInClaimHolder"));
        ASSERT_EQ(holder.waitForLine("claimed", 30s), "claimed");
        {
            // Another thread of the holder's kind, here: the same document is not run twice at once.
            const CheckInJournal::Claim here(DocumentID);
            EXPECT_FALSE(here.held());
        }
        clearRequests();
        EXPECT_FALSE(checkIn(CheckInOptions::NewVersion).status);
        EXPECT_EQ(documentRequests(), "") << "nothing is sent while another run holds the check-in";
        EXPECT_EQ(localContent(), kEdit);
        ASSERT_EQ(::kill(pid_t(holder.processId()), SIGKILL), 0);
        holder.waitForExit(10s);
    }
    EXPECT_TRUE(checkIn(CheckInOptions::NewVersion).status);
    expectOneVersionFinished();
}

TEST_F(EngineCheckInResume, ARunKilledAfterTheServerCarriedOutAStepEndsWithOneVersionAtTheRestart)
{
    struct Case {
        const char* name;
        QString request;  // the step whose reply never arrives
        QJsonObject fault;
        Runner runner;
        CheckInOptions option = CheckInOptions::NewVersion;
    };
    const Case cases[] = {
        {"upload stored", NewVersion, heldReply("POST", "/versions$", 0), Runner::CheckIn},
        {"release carried out", Unlock, heldReply("DELETE", "/lock$", 0), Runner::CheckIn},
        {"upload stored, run by the retry", NewVersion, heldReply("POST", "/versions$", 0), Runner::Retry},
        {"release carried out, run by the retry", Unlock, heldReply("DELETE", "/lock$", 0), Runner::Retry},
        // The kill came before the server stored anything: the restart uploads, once.
        {"upload never stored", NewVersion, heldReply("POST", "/versions$", 503), Runner::CheckIn},
        {"upload never stored, run by the retry", NewVersion, heldReply("POST", "/versions$", 503), Runner::Retry},
        // The replace checks the document in itself.
        {"replace carried out", Replace, heldReply("PUT", "/file$", 0), Runner::CheckIn,
         CheckInOptions::ReplaceOriginal},
        {"replace carried out, run by the retry", Replace, heldReply("PUT", "/file$", 0), Runner::Retry,
         CheckInOptions::ReplaceOriginal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        option = c.option;
        ASSERT_NO_FATAL_FAILURE(startEdited(c.runner, c.fault));

        killOnceArrived(c.runner, c.request);

        EXPECT_EQ(localContent(), kEdit);
        // Whatever the killed run wrote last, the retry takes the row up again.
        EXPECT_TRUE(isRetryCandidate());
        EXPECT_TRUE(restart(c.runner));
        expectOneVersionFinished(c.option);
    }
}

// A journal row that cannot be read whole says nothing of what was sent: the restart compares the local copy
// with the server's latest version. Holding it, the server only sees the release; lacking it, the copy goes
// once; not telling, nothing goes until a later look can tell.
TEST_F(EngineCheckInResume, ADamagedJournalRowNeverSendsTheEditBlind)
{
    const struct {
        const char* name;
        const char* damage;  // what becomes of the killed run's row
    } damages[] = {
        {"an unknown step", "step = 'sending'"},
        {"no hash", "sha256 = x''"},
        {"a hash cut short", "sha256 = x'0102'"},
        {"no size", "size = NULL"},
    };
    const struct {
        const char* name;
        QJsonObject fault;      // on the killed run's upload
        QJsonObject atRestart;  // kept for the first restart
    } servers[] = {
        {"the server holds the copy", heldReply("POST", "/versions$", 0), {}},
        {"the server lacks the copy", heldReply("POST", "/versions$", 503), {}},
        {"the server does not tell", heldReply("POST", "/versions$", 0),
         {{"method", "GET"}, {"path", "/versions/latest$"}, {"status", 503}}},
    };
    for (const auto& damage : damages) {
        for (const auto& c : servers) {
            SCOPED_TRACE(std::string(damage.name) + ", " + c.name);
            ASSERT_NO_FATAL_FAILURE(startEdited(Runner::CheckIn, c.fault));
            killOnceArrived(Runner::CheckIn, NewVersion);
            const PersistentStore::Outcome damaged = PersistentStore::write([&](QSqlDatabase& database) {
                QSqlQuery query(database);
                return PersistentStore::run(
                    query, QStringLiteral("UPDATE \"CheckInJournal\" SET %1 WHERE documentid = ?").arg(damage.damage),
                    {DocumentID});
            });
            ASSERT_TRUE(damaged.ok) << damaged.error.toStdString();
            ASSERT_EQ(CheckInJournal::read(DocumentID).kind, CheckInJournal::Reading::Kind::Damaged);

            clearRequests();
            if (!c.atRestart.isEmpty()) {
                EXPECT_FALSE(restart(Runner::CheckIn, c.atRestart));
                EXPECT_EQ(documentRequests().find("POST"), std::string::npos) << documentRequests();
                EXPECT_EQ(localContent(), kEdit);
                EXPECT_EQ(rowText(PersistentAttribute::currentstatus), rawValue(Persistentresult::temporaryfailed));
            }
            EXPECT_TRUE(restart(Runner::CheckIn));
            expectOneVersionFinished();
        }
    }
}

TEST_F(EngineCheckInResume, ASaveAfterACutOffReleaseGoesInAsTheNextVersionAndIsNoConflict)
{
    const QByteArray saved = kEdit + "saved again after the release went through\n";
    checkOutLocalCopy();
    writeEdit();
    ASSERT_TRUE(server.addFault(heldReply("DELETE", "/lock$", 0)));
    killOnceArrived(Runner::CheckIn, Unlock);
    ASSERT_FALSE(heldOnServer());
    saveLocalCopy(saved, EngineFixture::CheckedOutAt + 120);

    // The first run back finds its own version the latest, keeps the newer save and takes the check-out again.
    EXPECT_FALSE(restart(Runner::CheckIn));
    EXPECT_NE(rowText(PersistentAttribute::failedmessage), "Unable to checkin the file due to conflict");
    EXPECT_TRUE(heldOnServer());
    EXPECT_EQ(localContent(), saved);
    EXPECT_TRUE(isRetryCandidate());

    EXPECT_TRUE(restart(Runner::CheckIn));
    ASSERT_EQ(versionsOnServer().size(), 4);
    EXPECT_EQ(contentOf(versionsOnServer()[2]), kEdit);
    EXPECT_EQ(latestOnServer(), saved);
    EXPECT_FALSE(heldOnServer());
    expectFinished();
}


TEST_F(EngineCheckInResume, AnUploadAsANewDocumentCutOffNeverMakesASecondDocumentUnseen)
{
    struct Case {
        const char* name;
        QString request;
        QJsonObject fault;
        Runner runner;
        bool made;  // the server made the document before the kill
        // The reply named the document: the restart releases and cleans up. Without it the restart sends
        // nothing and leaves the edits to the user, as a failure in the list.
        bool named;
    };
    const Case cases[] = {
        {"reply with the new document lost", NewDocument, heldReply("POST", "/documents$", 0), Runner::CheckIn, true,
         false},
        {"never made, reply lost", NewDocument, heldReply("POST", "/documents$", 503), Runner::CheckIn, false, false},
        {"release carried out", Unlock, heldReply("DELETE", "/lock$", 0), Runner::CheckIn, true, true},
        {"release carried out, run by the retry", Unlock, heldReply("DELETE", "/lock$", 0), Runner::Retry, true, true},
        {"release permission asked, run by the retry", Operations, heldReply("GET", "1234\\.2/operations$", 0), Runner::Retry,
         true, true},
    };
    option = CheckInOptions::NewDocument;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startEdited(c.runner, c.fault));

        killOnceArrived(c.runner, c.request);
        EXPECT_TRUE(isRetryCandidate());
        clearRequests();
        EXPECT_EQ(restart(c.runner), c.named);

        const QJsonArray made = serverState(kFirstNewDocument).value("versions").toArray();
        ASSERT_EQ(made.size(), c.made ? 1 : 0);
        if (c.made) {
            EXPECT_EQ(contentOf(made.first()), kEdit);
        }
        EXPECT_TRUE(serverState(kSecondNewDocument).value("versions").toArray().isEmpty());
        EXPECT_EQ(versionsOnServer().size(), 2) << "the source keeps its versions";
        if (c.named) {
            EXPECT_FALSE(heldOnServer());
            expectFinished();
        } else {
            EXPECT_EQ(documentRequests().find("POST"), std::string::npos) << documentRequests();
            EXPECT_EQ(rowText(PersistentAttribute::currentstatus), rawValue(Persistentresult::permanentfailed));
            EXPECT_TRUE(rowText(PersistentAttribute::failedmessage).startsWith("The upload as a new document got no"));
            EXPECT_EQ(localContent(), kEdit);
        }
    }
}

// The roads besides the check-in that send the copy: cut off once the server carried out their upload (or
// the step after it), then run again (or, for a sync, the copy checked in); the edit is on the server once.
TEST_F(EngineCheckInResume, TheOtherRoadsThatUploadCutOffSendTheEditOnce)
{
    struct Case {
        const char* name;
        Runner killed;
        QString request;
        QJsonObject fault;
        Runner restarted;
        qsizetype versions;  // of the document, at the end
        bool newDocument;    // the edit went to a new document
    };
    const Case cases[] = {
        // The sync's replace checks the document in; it was to take the check-out again after the reply.
        {"sync's replace carried out, then the copy checked in", Runner::Sync, Replace, heldReply("PUT", "/file$", 0),
         Runner::CheckIn, 2, false},
        {"sync's check-out taken again, then the copy checked in", Runner::Sync,
         QStringLiteral("POST documents/LIB!1234.2/lock"), heldReply("POST", "/lock$", 0), Runner::CheckIn, 2, false},
        {"resolution's new version stored", Runner::ResolveAsVersion, NewVersion, heldReply("POST", "/versions$", 0),
         Runner::ResolveAsVersion, 3, false},
        {"resolution's new version never stored", Runner::ResolveAsVersion, NewVersion,
         heldReply("POST", "/versions$", 503), Runner::ResolveAsVersion, 3, false},
        // The reply named the new document; the query before the release got no answer.
        {"resolution's new document made", Runner::ResolveAsDocument, Query, heldReply("GET", "1234\\.2$", 0),
         Runner::ResolveAsDocument, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startEdited(c.killed, c.fault));

        killOnceArrived(c.killed, c.request);
        EXPECT_EQ(localContent(), kEdit);
        clearRequests();
        EXPECT_TRUE(restart(c.restarted));

        ASSERT_EQ(versionsOnServer().size(), c.versions);
        EXPECT_EQ(latestOnServer() == kEdit, !c.newDocument);
        const QJsonArray made = serverState(kFirstNewDocument).value("versions").toArray();
        ASSERT_EQ(made.size(), c.newDocument ? 1 : 0);
        if (c.newDocument) {
            EXPECT_EQ(contentOf(made.first()), kEdit);
            EXPECT_EQ(documentRequests().find("POST"), std::string::npos) << documentRequests();
        }
        EXPECT_TRUE(serverState(kSecondNewDocument).value("versions").toArray().isEmpty());
        EXPECT_FALSE(heldOnServer());
        expectFinished();
    }
}
