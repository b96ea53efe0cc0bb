#include "WatcherPollingSupport.h"

#include <QThread>

#include <csignal>

namespace {

using namespace WatcherPolling;

const QString kDocumentID = QStringLiteral("LIB!2001.1");

// The watcher and the integration program, as the desktop starts it for a
// link, both ending the check-outs that downloads of programs that ended left.
class WatcherCheckOutRaces : public WatcherPollingServerTest {
protected:
    // The user's click on the document's link.
    std::unique_ptr<CorvaneTest::TestProcess> click() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString programs = CorvaneTest::currentHome().root() + "/no-programs";
        QDir().mkpath(programs);
        environment.insert("CORVANE_APP_DIR", programs);
        const QString link = "cvl:dms=" + server.serverName() +
                             "&&lib=LIB&&num=2001&&ver=1&&verb=Corvane.cvCommands.WShellFileOpenCmd";
        auto program = std::make_unique<CorvaneTest::TestProcess>(CorvaneTest::builtProgram("corvane-integration"),
                                                                  QStringList{link}, environment);
        EXPECT_TRUE(program->started());
        return program;
    }

    static void finishes(CorvaneTest::TestProcess& program)
    {
        ASSERT_TRUE(program.waitForExit(60s)) << program.standardError().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    QString heldBy() const { return serverState({kDocumentID, QString()}).value("checked_out_by").toString(); }

    // The requests of `method` whose path ends with `end`.
    qsizetype requests(const QString& method, const QString& end) const
    {
        qsizetype found = 0;
        for (const QJsonValue& value : server.requestLog()) {
            const QJsonObject entry = value.toObject();
            found += entry.value("method").toString() == method &&
                     entry.value("target").toString().section('?', 0, 0).endsWith(end);
        }
        return found;
    }

    static QStringList temporaries()
    {
        return QDir(checkoutFolder()).entryList({".corvCopy_part-*"}, QDir::Files | QDir::Hidden);
    }

    // The document's copy and row as the engine keeps them once it is checked out again.
    static QString copyOf()
    {
        return PersistentController::GetState(kDocumentID, PersistentAttribute::fullfilepath).toString();
    }
};

// A download whose program ended left its check-out and temporary. The
// watcher's clean-up asks the server whether the check-out is still held, and
// its answer comes late; meanwhile the user's click cleans up too and checks
// the document out anew. The late answer must not end that check-out.
TEST_F(WatcherCheckOutRaces, TheCleanUpOfAnEndedDownloadLeavesTheCheckOutTheNextClickTook)
{
    const DesktopEditors editors("hold");
    QDir().mkpath(checkoutFolder());
    const QString ended = checkoutFolder() + ".corvCopy_part-" + QString::number(CorvaneTest::idOfNoProcess()) +
                          "-checkout=" + kDocumentID + "-Ab12Cd";
    QFile part(ended);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly) && part.write("part of a document") > 0);
    part.close();
    server.control("POST", "/_test/documents/LIB!2001", {{"checked_out_by", "JDOE"}});
    ASSERT_TRUE(server.addFault({{"method", "GET"}, {"path", "2001\\.1$"}, {"delay_ms", 5000}, {"times", 1}}));
    startTheWatcher();
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return requests("GET", "2001.1") == 1; }, 20s));

    const auto program = click();
    finishes(*program);
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return DesktopEditors::starts().size() == 1; }, 20s));
    ASSERT_TRUE(waitForLog("The temporary of a download whose program ended ", 1, 20s));
    // Past the late answer and what the watcher would do with it.
    QThread::msleep(3000);
    EXPECT_EQ(heldBy(), "JDOE");
    EXPECT_EQ(requests("DELETE", "/lock"), 1);
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache(kDocumentID));
    EXPECT_TRUE(QFileInfo::exists(copyOf())) << copyOf().toStdString();
    EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(", ").toStdString();
}

// The click's program ends (killed) after the server has checked the document
// out and before the first byte of its content is on disk: the next start
// finds what it left and ends that check-out, so the next click opens the
// document as the user's own, without a question.
TEST_F(WatcherCheckOutRaces, ACheckOutWhoseProgramEndedBeforeItsFirstByteIsEndedByTheNextStart)
{
    const DesktopEditors editors("hold");
    ASSERT_TRUE(server.addFault({{"method", "POST"}, {"path", "/checkout$"}, {"delay_ms", 8000}, {"times", 1}}));
    server.control("DELETE", "/_test/requests");
    {
        const auto program = click();
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return heldBy() == "JDOE"; }, 30s));
        ASSERT_EQ(::kill(pid_t(program->processId()), SIGKILL), 0);
        program->waitForExit(10s);
    }
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache(kDocumentID));

    startTheWatcher();
    EXPECT_TRUE(CorvaneTest::waitUntil([&] { return heldBy().isEmpty(); }, 20s));
    EXPECT_TRUE(CorvaneTest::waitUntil([] { return temporaries().isEmpty(); }, 5s))
        << temporaries().join(", ").toStdString();

    const auto program = click();
    finishes(*program);
    EXPECT_EQ(heldBy(), "JDOE");
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache(kDocumentID));
    EXPECT_TRUE(CorvaneTest::waitUntil([] { return DesktopEditors::starts().size() == 1; }, 20s));
}

}  // namespace
