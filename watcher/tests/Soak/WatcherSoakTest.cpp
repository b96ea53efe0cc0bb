// A long run of the real watcher against the test server: many edits of
// several documents, fault rules on the upload and the release, the watcher
// killed with SIGKILL at random moments and started again. At the end, from
// the server and the store: every saved edit in exactly one version, nothing
// left checked out, no row, no copy, no failure left for the user.
//
// Not part of the test run: scripts/soak builds and starts it, with
// CORVANE_SOAK_MINUTES (default 1) and CORVANE_SOAK_SEED (default 1); CORVANE_SOAK_KEEP_LOGS names a
// folder that receives the logs of a round that did not end.
#include "../Polling/WatcherPollingSupport.h"

#include "Engine/CheckInJournal.h"

#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <map>

namespace {

using namespace WatcherPolling;

const char* const kDocuments[] = {"LIB!2001.1", "LIB!2002.1", "LIB!2003.1", "LIB!2004.1"};

// The faults a round may meet; a held reply lets the server carry the request out.
struct Fault {
    const char* kind;
    QJsonObject rule;
};
const Fault kFaults[] = {
    {"none", {}},
    {"upload reply held", {{"method", "POST"}, {"path", "/versions$"}, {"delay_ms", 30000}}},
    {"upload refused for a moment", {{"method", "POST"}, {"path", "/versions$"}, {"status", 503}, {"times", 1}}},
    {"release reply held", {{"method", "DELETE"}, {"path", "/lock$"}, {"delay_ms", 30000}}},
    {"permission reply held", {{"method", "GET"}, {"path", "/operations$"}, {"delay_ms", 30000}}},
};

class WatcherSoak : public WatcherPollingServerTest {
protected:
    QVariantMap configuration() const override
    {
        return {{"Enable Retry", true}, {"Interval between Retry Attempts", 1.0}, {"Maximum Retry Attempts", 1000}};
    }

    static void writeEdit(const Document& document, const QByteArray& content)
    {
        QFile file(document.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
    }

    bool finished(const Document& document) const
    {
        return !QFileInfo::exists(document.path) && !PersistentController::isDocumentIDExistsInCache(document.id) &&
               serverState(document).value("checked_out_by").toString().isEmpty();
    }
};

int minutes()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("CORVANE_SOAK_MINUTES", &ok);
    return ok && value > 0 ? value : 1;
}

TEST_F(WatcherSoak, EverySavedEditIsOnTheServerOnceAndNothingIsLeft)
{
    bool seeded = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("CORVANE_SOAK_SEED", &seeded));
    QRandomGenerator random(seeded ? seed : 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(minutes());
    std::map<QString, QList<QByteArray>> saved;  // per document, every edit in the order saved
    std::map<std::string, int> faults;
    int edits = 0;
    int kills = 0;
    int stuck = 0;
    for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
        const Document document = checkOut(kDocuments[round % std::size(kDocuments)]);
        if (document.path.isEmpty())
            break;
        auto editor = trackedInEditor(document, "hold");
        const Fault& fault = kFaults[random.bounded(int(std::size(kFaults)))];
        ++faults[fault.kind];
        if (!fault.rule.isEmpty())
            server.addFault(fault.rule);
        startTheWatcher();
        if (!waitForPoll(document))
            break;
        const QByteArray edit = QStringLiteral("edit %1 of %2, seed %3\n").arg(round).arg(document.id).arg(seed).toUtf8()
                                + QByteArray(int(random.bounded(64 * 1024)), char('a' + round % 26));
        writeEdit(document, edit);
        saved[document.id] << edit;
        ++edits;
        editor->command("close", "closed");
        // The user quits the editor too: a watcher started while an editor that closed the document still runs
        // cannot tell it closed until the editor ends.
        editor.reset();
        // Somewhere in the check-in: before, during or after a server call.
        const bool killed = random.bounded(4) != 0;
        if (killed) {
            QThread::msleep(random.bounded(3000));
            killTheWatcher();
            ++kills;
            startTheWatcher();
        }
        // The held replies end with the restart; the check-in then ends by itself.
        server.control("DELETE", "/_test/faults");
        if (watcher == nullptr)
            startTheWatcher();
        const bool ended = CorvaneTest::waitUntil([&] { return finished(document); }, 90s);
        std::fprintf(stderr, "soak: round %d, %s, %s, %s, %s\n", round, qPrintable(document.id), fault.kind,
                     killed ? "killed" : "not killed", ended ? "ended" : "did not end");
        if (!ended) {
            ++stuck;
            // The logs of the programs, for a look after the run.
            if (const QString keep = qEnvironmentVariable("CORVANE_SOAK_KEEP_LOGS"); !keep.isEmpty())
                QProcess::execute("cp", {"-r", Log::defaultDirectory(), keep + "/round-" + QString::number(round)});
            const CheckInJournal::Reading entry = CheckInJournal::read(document.id);
            ADD_FAILURE() << "round " << round << " of " << document.id.toStdString() << " did not end: copy "
                          << QFileInfo::exists(document.path) << ", row status '"
                          << row(document, PersistentAttribute::currentstatus).toString().toStdString() << "' state '"
                          << row(document, PersistentAttribute::currentstate).toString().toStdString() << "' message '"
                          << row(document, PersistentAttribute::failedmessage).toString().toStdString()
                          << "', journal " << (entry.kind == CheckInJournal::Reading::Kind::Whole ? qPrintable(CheckInStateMachine::nameOf(entry.entry.state)) : "none")
                          << ", held by '" << serverState(document).value("checked_out_by").toString().toStdString() << "'";
        }
        watcher.reset();
    }

    int lost = 0;
    int duplicated = 0;
    int stranded = 0;
    for (const auto& [id, edits] : saved) {
        const Document document{id, QString()};
        QList<QByteArray> versions;
        for (const QJsonValue& version : serverState(document).value("versions").toArray())
            versions << QByteArray::fromBase64(version.toObject().value("content_base64").toString().toLatin1());
        for (const QByteArray& edit : edits) {
            const qsizetype times = versions.count(edit);
            lost += times == 0;
            duplicated += times > 1;
        }
        stranded += !serverState(document).value("checked_out_by").toString().isEmpty() ||
                    PersistentController::isDocumentIDExistsInCache(id);
    }
    QString faultLine;
    for (const auto& [kind, count] : faults)
        faultLine += QStringLiteral("%1 %2, ").arg(QString::fromStdString(kind)).arg(count);
    std::printf("soak: seed %u, %d minutes, %d edits, faults: %s%d kills, %d lost, %d duplicated, %d stranded, "
                "%d rounds that did not end\n",
                seeded ? seed : 1, minutes(), edits, qPrintable(faultLine), kills, lost, duplicated, stranded, stuck);
    std::fflush(stdout);
    EXPECT_GT(edits, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicated, 0);
    EXPECT_EQ(stranded, 0);
}

}  // namespace
