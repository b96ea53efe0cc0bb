#pragma once

#include "../WatcherTestSupport.h"

#include "PersistentManager.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/PersistentController.h"
#include "Login/LoginManager.h"
#include "Rest/RestApiFactory.h"
#include "RestV2/RestApiVersion2.h"
#include "Support/ChildMode.h"
#include "Support/FakeNotificationService.h"
#include "Support/TestHome.h"
#include "TestServerFixture.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <QJsonArray>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <thread>
#include <QJsonObject>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace WatcherPolling {

// Acts, once and on a thread of its own, the moment a file whose name `matches` is moved or written into the
// folder (or whatever `events` names happens to it, such as its deletion): as quickly as an editor that saves
// while something else happens to the document.
class OnArrival {
public:
    OnArrival(const QString& folder, std::function<bool(const QString& name)> matches, std::function<void()> act,
              uint32_t events = IN_MOVED_TO | IN_CREATE)
        : m_matches(std::move(matches)), m_act(std::move(act))
    {
        m_watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        EXPECT_GE(::inotify_add_watch(m_watch, QFile::encodeName(folder).constData(), events), 0)
            << folder.toStdString();
        m_thread = std::thread([this] { watch(); });
    }
    ~OnArrival()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_watch);
    }
    OnArrival(const OnArrival&) = delete;
    OnArrival& operator=(const OnArrival&) = delete;

    bool happened() const { return m_happened; }

private:
    void watch()
    {
        alignas(inotify_event) char buffer[4096];
        while (!m_stop && !m_happened) {
            pollfd ready{m_watch, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const ssize_t length = ::read(m_watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length && !m_happened;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && m_matches(QString::fromLocal8Bit(event->name))) {
                    m_act();
                    m_happened = true;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    std::function<bool(const QString&)> m_matches;
    std::function<void()> m_act;
    int m_watch = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_happened{false};
    std::thread m_thread;
};

// An editor's save by rename: the new content beside the document, renamed over it.
inline bool saveByRename(const QString& path, const QByteArray& content)
{
    const QString beside = path + ".later";
    QFile file(beside);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    return std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()) == 0;
}

// Whether the name is that of the document's copy set aside by a removal.
inline bool isSetAside(const QString& name, const QString& path)
{
    return name.startsWith('.' + QFileInfo(path).fileName() + ".removing-");
}

using namespace WatcherTest;

inline QString home() { return CorvaneTest::currentHome().home(); }
inline QString checkoutFolder() { return home() + "/Documents/Corvane/"; }
inline QString trashFolder() { return home() + "/.local/share/Trash/files/"; }

// A document of the data set, checked out into the checkout folder by the engine.
struct Document {
    QString id;     // with its version
    QString path;   // the local copy
};

// A corvane-test-editor driven on its standard input.
class Editor {
public:
    Editor(const QString& mode, const QString& path,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
        : m_process(CorvaneTest::builtProgram("corvane-test-editor"), {mode, path}, environment)
    {
        EXPECT_FALSE(m_process.waitForLine("ready", 10s).isEmpty()) << mode.toStdString();
    }

    bool command(const QString& line, const QString& answer)
    {
        return m_process.writeInput(line.toUtf8() + '\n') && !m_process.waitForLine(answer, 10s).isEmpty();
    }
    qint64 pid() const { return m_process.processId(); }
    CorvaneTest::TestProcess& process() { return m_process; }

private:
    CorvaneTest::TestProcess m_process;
};

// The test server with the documents of the data set, this process
// signed in to it and its session handed over to the watcher it starts.
class WatcherPollingServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.problems().toStdString();
        qputenv("SSL_CERT_FILE", server.caFile().toUtf8());
        // As a program runs: the store keeps its rows.
        qunsetenv("UnitTest");
        const ProgramDescription program = AppDelegate::program();
        ProgramIdentity::set(program.bundleIdentifier, program.bundleName, program.applicationName);
        Global::installPorts();
        NotificationController::installPorts();
        PersistentController::installPorts();
        RestApiVersion2::install();
        QVariantMap values{{QStringLiteral("Permanently Delete"), false}};
        values.insert(configuration());
        writeUserConfiguration(values);
        Global::setServerURL(server.serverName());
        const QJsonObject tokens = server.control("POST", "/_test/tokens", {{"user", "JDOE"}}).value("data").toObject();
        Global::setUserID("JDOE");
        Global::setSAMLToken(tokens.value("access_token").toString());
        Global::setRefreshToken(tokens.value("refresh_token").toString());
        Global::setCheckInOptionsType(CheckInOptions::NewVersion);
        Global::handOverSession();
        QDir().mkpath(checkoutFolder());
    }

    void TearDown() override
    {
        // A failed case shows what the programs logged, the integration program's too where it ran.
        if (HasFailure())
            std::cerr << logText().toStdString()
                      << fileBytes(Log::defaultDirectory() + "/Corvane Application Integration-0.log")
                             .value_or(QByteArray())
                             .toStdString()
                      << std::endl;
        RestApiFactory::installClientMaker(LoginManager::ApiVersion::V2, {});
        LoginManager::dispose();
    }

    // The watcher started with the request log cleared, its engine running.
    void startTheWatcher()
    {
        server.control("DELETE", "/_test/requests");
        watcher = startWatcher();
        ASSERT_TRUE(waitForLog("Starting watcher in background..."));
    }

    // Ends the watcher as a crash or a power cut would: nothing of it runs on.
    void killTheWatcher()
    {
        ASSERT_EQ(::kill(pid_t(watcher->processId()), SIGKILL), 0);
        watcher->waitForExit(10s);
        ASSERT_EQ(watcher->exitStatus(), QProcess::CrashExit);
        watcher.reset();
    }

    // Once two polls have seen the document held: an editor shows what it holds
    // while the watcher looks, and what two polls in a row saw is what decides.
    static bool waitForPoll(const Document& document)
    {
        return waitForLog("$$$STILL OPEN <" + document.path + ">", 2, 20s);
    }

    // Once the watcher has learnt that the editor shows the document by a signal it keeps (a descriptor held
    // over the unchanged document longer than a load or a save takes): from then on the editor's close lets
    // the document go, though the editor runs on. `times`: the document's n-th tracking.
    static bool waitUntilShown(const Document& document, qsizetype times = 1)
    {
        return waitForLog("The cache file of " + document.path + " now says that the editor shows the document", times,
                          30s);
    }

    // The test's own settings of the user's configuration file.
    virtual QVariantMap configuration() const { return {}; }

    Document checkOut(const QString& id)
    {
        const OpenDocumentResult result = CheckInAndCheckOutManager().checkOutDocument(id);
        EXPECT_TRUE(result.status) << result.message.toStdString();
        return {id, result.filePath};
    }

    // The record a watcher restores at its start, with `pid` as the document's editor.
    static void writeCacheFile(const Document& document, qint64 pid)
    {
        const FileInfo record(std::int32_t(pid), true, document.id, false, false, document.path,
                              Global::ServerURL(), false);
        ASSERT_TRUE(PersistentManager().serialize(record).state);
    }

    // The document checked out and open in an editor of that mode, tracked
    // from a cache file written before the watcher starts.
    std::unique_ptr<Editor> trackedInEditor(const Document& document, const QString& mode)
    {
        auto editor = std::make_unique<Editor>(mode, document.path);
        writeCacheFile(document, editor->pid());
        return editor;
    }

    // The requests of the document's check-in: its uploads of a version and its unlocks.
    QStringList checkInRequests(const QString& number) const
    {
        QStringList found;
        for (const QJsonValue& value : server.requestLog()) {
            const QJsonObject entry = value.toObject();
            const QString target = entry.value("target").toString();
            const QString method = entry.value("method").toString();
            if (!target.contains(number) || method == "GET")
                continue;
            found << method + ' ' + target.section('?', 0, 0).section('/', -1);
        }
        return found;
    }

    QJsonObject serverState(const Document& document) const
    {
        return server.control("GET", "/_test/documents/" + document.id.section('.', 0, 0)).value("data").toObject();
    }

    // Hands the checked-out document to the running watcher as the engine does: a second start with the URL,
    // which ends once it has handed it over, however long a loaded machine takes to start it.
    static void sendOpen(const Document& document)
    {
        auto forwarder = startWatcher({NotificationController::noticeURL(kOpenBase, {{"filename", document.path}})});
        EXPECT_TRUE(forwarder->waitForExit(60s));
    }

    bool waitForCheckIn(const Document& document)
    {
        return CorvaneTest::waitUntil([&] { return !QFileInfo::exists(document.path); }, 30s) &&
               CorvaneTest::waitUntil([&] { return !PersistentController::isDocumentIDExistsInCache(document.id); }, 10s);
    }

    // The bytes of the document's latest version at the server.
    QByteArray latestAtServer(const Document& document) const
    {
        const QJsonArray versions = serverState(document).value("versions").toArray();
        return QByteArray::fromBase64(versions.last().toObject().value("content_base64").toString().toLatin1());
    }

    static QVariant row(const Document& document, PersistentAttribute attribute)
    {
        return PersistentController::GetState(document.id, attribute);
    }

    std::unique_ptr<CorvaneTest::TestProcess> watcher;
    CorvaneTest::TestServerFixture server{{QStringLiteral(CORVANE_POLLING_DATA_DIR "/documents.json"), {}}};
};

// The folder through which the editors that the desktop starts are driven
// (see corvane-test-editor), and the desktop entries that make them the
// default application for plain text, or for the given types. The editor is a
// copy of this test's own, so that the editors of tests running beside it are
// never taken for processes of its program.
class DesktopEditors {
public:
    explicit DesktopEditors(const QString& mode, const QStringList& types = {"text/plain"})
    {
        QDir().mkpath(folder());
        const QString applications = home() + "/.local/share/applications";
        QDir().mkpath(applications);
        QDir().mkpath(home() + "/.config");
        // Copied once: a later round's copy over a running one would find it busy.
        if (!QFileInfo::exists(program()))
            QFile::copy(CorvaneTest::builtProgram("corvane-test-editor"), program());
        writeText(applications + "/corvane-test-editor.desktop",
                  "[Desktop Entry]\nType=Application\nName=" + kName + "\nMimeType=" + types.join(';') +
                      ";\nExec=env CORVANE_TEST_EDITOR_CONTROL=" + folder() + ' ' + program() + ' ' + mode +
                      " %f\n");
        QString defaults = "[Default Applications]\n";
        for (const QString& type : types)
            defaults += type + "=corvane-test-editor.desktop\n";
        writeText(home() + "/.config/mimeapps.list", defaults);
    }
    ~DesktopEditors()
    {
        for (const QString& line : starts()) {
            const QString pid = line.section(' ', 0, 0);
            // An editor that ended a while ago may have left its id to another program.
            if (fileBytes("/proc/" + pid + "/cmdline").value_or(QByteArray()).contains("corvane-test-editor"))
                ::kill(pid_t(pid.toLongLong()), SIGTERM);
        }
    }

    static QString folder() { return home() + "/editors"; }
    // The program the desktop entry runs.
    static QString program() { return folder() + "/corvane-test-editor"; }
    // The program's name, as the desktop shows it.
    static inline const QString kName = QStringLiteral("Test Editor");

    // An editor of that mode, of the desktop's program, running already on
    // another file, that the desktop's launcher hands documents to (as "instance").
    std::unique_ptr<CorvaneTest::TestProcess> runningInstance(const QString& mode) const
    {
        const QString other = home() + "/other.txt";
        writeText(other, QString());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("CORVANE_TEST_EDITOR_CONTROL", folder());
        environment.insert("CORVANE_TEST_EDITOR_NAME", "instance");
        const qsizetype started = starts().size();
        auto instance = std::make_unique<CorvaneTest::TestProcess>(program(), QStringList{mode, other}, environment);
        EXPECT_TRUE(CorvaneTest::waitUntil([&] { return starts().size() == started + 1; }, 10s));
        return instance;
    }
    // "<pid> <mode> <path>" of every editor started so far.
    static QStringList starts()
    {
        return QString::fromUtf8(fileBytes(folder() + "/starts.log").value_or(QByteArray())).split('\n', Qt::SkipEmptyParts);
    }
    // Sends a command to the editor of that name (its pid, or "instance") and
    // waits for the answer, given for the `times`-th time.
    static bool command(const QString& name, const QString& line, const QString& answer, qsizetype times = 1)
    {
        QFile channel(folder() + '/' + name + ".in");
        if (!channel.open(QIODevice::WriteOnly) || channel.write(line.toUtf8() + '\n') <= 0)
            return false;
        channel.close();
        return CorvaneTest::waitUntil(
            [&] { return fileBytes(folder() + '/' + name + ".out").value_or(QByteArray()).count(answer.toUtf8()) >= times; },
            10s);
    }

private:
    static void writeText(const QString& path, const QString& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
};

// The desktop's notification service, played on the session bus by a child of
// this test executable (its child mode "WatcherNotifications") that records
// every notice. Check ready() before the notices count.
class DesktopNotifications {
public:
    static inline const char* recordVariable = "CORVANE_TEST_NOTIFY_RECORD";

    DesktopNotifications() : m_process(QCoreApplication::applicationFilePath(), {}, environment(m_record)) {}

    bool ready() { return QDBusConnection::sessionBus().isConnected() && !m_process.waitForLine("ready", 10s).isEmpty(); }

    QStringList bodies() const
    {
        QStringList found;
        for (const QJsonObject& call : CorvaneTest::recordedNotifications(m_record))
            found << call.value("body").toString();
        return found;
    }
    void forget() const { QFile::remove(m_record); }

private:
    static QProcessEnvironment environment(const QString& record)
    {
        QProcessEnvironment environment = CorvaneTest::childEnvironment("WatcherNotifications");
        environment.insert(recordVariable, record);
        return environment;
    }

    const QString m_record = CorvaneTest::currentHome().root() + "/notify.jsonl";
    CorvaneTest::TestProcess m_process;
};

}  // namespace WatcherPolling
