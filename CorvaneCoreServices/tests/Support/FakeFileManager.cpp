/*
 * Runs a fake file manager in a child process and lets the test read the calls it received. The
 * child is this same executable in the child mode below; its slots append each call to the record
 * file. The parent waits for the child's "ready" line and afterwards shares nothing with it but
 * that file, which calls() reads afresh each time.
 */
#include "Support/FakeFileManager.h"

#include "Support/ChildMode.h"
#include "Support/FakeBusService.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Set by the FakeFileManager constructor and read in the child mode, so that both processes use
// one record.
const char* kRecordVariable = "CORVANE_TEST_FILE_MANAGER_RECORD";

}  // namespace

CORVANE_TEST_CHILD_MODE(FakeFileManager)
{
    CorvaneTest::FakeFileManagerServer server(qEnvironmentVariable(kRecordVariable));
    return CorvaneTest::serveOnSessionBus(server, QStringLiteral("/org/freedesktop/FileManager1"),
                                          QStringLiteral("org.freedesktop.FileManager1"));
}

namespace CorvaneTest {

void FakeFileManagerServer::ShowItems(const QStringList& uris, const QString& startupId)
{
    record(QStringLiteral("ShowItems"), uris, startupId);
}

void FakeFileManagerServer::ShowFolders(const QStringList& uris, const QString& startupId)
{
    record(QStringLiteral("ShowFolders"), uris, startupId);
}

void FakeFileManagerServer::ShowItemProperties(const QStringList& uris, const QString& startupId)
{
    record(QStringLiteral("ShowItemProperties"), uris, startupId);
}

void FakeFileManagerServer::record(const QString& method, const QStringList& uris, const QString& startupId) const
{
    appendCall(m_record, {{"method", method}, {"uris", QJsonArray::fromStringList(uris)}, {"startup_id", startupId}});
}

FakeFileManager::FakeFileManager(QString record)
    : m_record(std::move(record))
{
    QProcessEnvironment environment = childEnvironment(QStringLiteral("FakeFileManager"));
    environment.insert(kRecordVariable, m_record);
    m_process = std::make_unique<TestProcess>(QCoreApplication::applicationFilePath(), QStringList(), environment);
    // An empty result counts as not serving. The constructor reports no failure itself, so a test
    // has to check isServing() before it relies on the bus name.
    m_serving = !m_process->waitForLine(QStringLiteral("ready"), 10s).isEmpty();
}

// Defined here because the header only declares TestProcess, and unique_ptr needs the complete
// type to delete it.
FakeFileManager::~FakeFileManager() = default;

QString FakeFileManager::problems() const
{
    return QString::fromLocal8Bit(m_process->standardError());
}

QList<QJsonObject> FakeFileManager::calls() const
{
    return recordedCalls(m_record);
}

}  // namespace CorvaneTest
