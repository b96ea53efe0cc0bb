#pragma once

#include "AgentWindowFactory.h"
#include "AppDelegate.h"
#include "UploadViewController.h"
#include "ViewController.h"

#include "Engine/EngineOpenFixture.h"
#include "Platform/UrlChannel.h"
#include "Session/ConfigurationFixtures.h"
#include "Support/Wait.h"
#include "Support/WebViewTrust.h"

#include <QJsonArray>
#include <QMetaObject>
#include <QThread>
#include <QUrlQuery>

#include <mutex>
#include <ostream>

// Lists and texts in failure messages as they read.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace PickerFixture {

using namespace EngineOpenFixture;
using namespace std::chrono_literals;

inline const QString kUploadQuery = QStringLiteral(
    "protocol=external&multiselect=false&mode=browse&types=folder,folder_shortcut&actions=Select&start=Recent%20Matters");

class NoMenu : public StatusMenu {
public:
    MacMenuItem userAction() const override { return MacMenuItem::None; }
    void setUserAction(MacMenuItem) override {}
    void performAction() override {}
};

// The watcher as the engine reaches it, on its own thread: the engine waits
// for the acknowledgement on the main thread.
class WatcherStandIn {
public:
    WatcherStandIn()
    {
        m_thread.start();
        m_receiver->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_receiver,
            [this] {
                listening = m_receiver->listen(QStringLiteral("com.corvane.useractionwatcher"));
                QObject::connect(m_receiver, &UrlReceiver::urlReceived, m_receiver, [this](const QString& url) {
                    const std::lock_guard lock(m_mutex);
                    m_urls << url;
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~WatcherStandIn()
    {
        QMetaObject::invokeMethod(m_receiver, [this] { delete m_receiver; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    // The files of the corvOpen requests, in order.
    QStringList openedFiles() const
    {
        const std::lock_guard lock(m_mutex);
        QStringList files;
        for (const QString& url : m_urls)
            if (url.startsWith(QStringLiteral("corvOpen:"), Qt::CaseInsensitive))
                files << QUrlQuery{QUrl(url)}.queryItemValue("filename", QUrl::FullyDecoded);
        return files;
    }

    bool listening = false;

private:
    QThread m_thread;
    UrlReceiver* m_receiver = new UrlReceiver;
    mutable std::mutex m_mutex;
    QStringList m_urls;
};

// The agent signed in as JDOE against the test server, whose pages its web
// views trust as a user's system does; its windows made by the agent's own
// factory and kept by its registry; the watcher's channel taken by a stand-in.
class PickerWindowsTest : public EngineOpen {
protected:
    void SetUp() override
    {
        EngineOpen::SetUp();
        ASSERT_FALSE(server.frameOrigin().isEmpty());
        ASSERT_EQ(CorvaneTest::trustInWebViews(server.caFile()), QString());
        ASSERT_TRUE(watcher.listening);
        server.control("DELETE", "/_test/requests");
    }

    void TearDown() override
    {
        delegate.reset();
        UploadViewController::setOpenPanel({});
        EngineOpen::TearDown();
    }

    void reply(const QJsonObject& script) const
    {
        ASSERT_TRUE(server.control("POST", "/_test/dialog-reply", script).contains("data"));
    }

    // The upload window or the open-document window, while the agent keeps it.
    AgentWindow* pickerWindow(bool upload) const
    {
        return upload ? delegate->uploadDocumentWindowController() : delegate->openDocumentWindowController();
    }
    void showPicker(bool upload)
    {
        if (upload)
            delegate->showUploadDocumentWindow(&menu);
        else
            delegate->showOpenDocumentWindow(&menu);
    }

    // The open panel answers with the file.
    static void chooseInOpenPanel(const QString& path)
    {
        UploadViewController::setOpenPanel([path] { return std::optional<QUrl>(QUrl::fromLocalFile(path)); });
    }

    // A file of the user's, outside the checkout folder, readable only by its owner.
    static QString userFile(const QString& name, const QByteArray& content)
    {
        const QString path = home() + "/Projects/" + name;
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(writeFile(path, content));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // The logged requests that came to the given origin ("host:port"), oldest first.
    QList<QJsonObject> requestsTo(const QString& origin) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& entry : requests()) {
            const QUrl url(origin);
            if (header(entry, "Host").value_or(QString()) == url.host() + ':' + QString::number(url.port()))
                found << entry;
        }
        return found;
    }

    // The loads of the picker page at the server itself, oldest first.
    QList<QJsonObject> pickerRequests() const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& entry : requestsTo(server.baseUrl()))
            if (entry.value("path").toString() == "/dialogs/file-picker/index.html")
                found << entry;
        return found;
    }

    // Whether the page loaded the result address with that query.
    bool resultLoaded(const QString& query) const
    {
        for (const QJsonObject& entry : pickerRequests())
            if (entry.value("target").toString().endsWith("?" + query))
                return true;
        return false;
    }

    // The server calls below the library, as "<method> <path>", decoded.
    QStringList libraryCalls() const
    {
        const QString library = libraryPath("");
        QStringList made;
        for (const QJsonObject& entry : requests()) {
            const QString target = QUrl::fromPercentEncoding(entry.value("target").toString().toUtf8());
            if (target.startsWith(library))
                made << entry.value("method").toString() + ' ' + target.mid(library.size());
        }
        return made;
    }

    // "<subtitle> | <text>" of each notification.
    QStringList notices() const
    {
        QStringList texts;
        for (const UserNotification& notification : notifications->delivered())
            texts << notification.subtitle + " | " + notification.informativeText;
        return texts;
    }

    AgentWindowFactory factory;
    NoMenu menu;
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>(nullptr, &factory);
    WatcherStandIn watcher;
};

}  // namespace PickerFixture
