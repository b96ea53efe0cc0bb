#pragma once

#include "../Commands/LinkCommandsFixture.h"
#include "Common/Common.h"

#include "Engine/PersistentController.h"
#include "Session/RecordingProgram.h"
#include "Support/Wait.h"

#include <QUrl>

#include <memory>
#include <ostream>

inline void PrintTo(const Common::CVLResult& result, std::ostream* out)
{
    *out << "{" << (result.status ? "true" : "false") << ", \"" << result.verb.toStdString() << "\", "
         << static_cast<long long>(result.type) << ", \"" << result.message.toStdString() << "\"}";
}

namespace LinkDispatchFixture {

using namespace std::chrono_literals;
using namespace RestV2DownloadSupport;

inline const QString kOpenVerb = QStringLiteral("Corvane.cvCommands.WShellFileOpenCmd");
inline const QString kUnableToOpen = QStringLiteral("Unable to open the document.");
inline const QString kNotALink = QStringLiteral("The link is not a Corvane link.");

// The integration application signed in to the test server as JDOE, with a
// recording stand-in in the watcher's place and one for the browser.
class LinkDispatchTest : public LinkCommandsFixture::LinkCommandsTest {
protected:
    void SetUp() override
    {
        LinkCommandsTest::SetUp();
        QDir().mkpath(programs());
        qputenv("CORVANE_APP_DIR", programs().toUtf8());
        qputenv("CORVANE_BROWSER", (programs() + "/browser").toUtf8());
        startOver();
    }

    void TearDown() override
    {
        qunsetenv("CORVANE_BROWSER");
        LinkCommandsTest::TearDown();
    }

    QString programs() const { return home() + "/programs"; }

    // The server's data set, a fresh sign-in, empty folders, no rows, records or stand-ins.
    void startOver()
    {
        server.control("POST", "/_test/reset");
        token = signIn();
        resetFolders();
        PersistentController::deleteRecord(QStringLiteral("LIB!1234.2"));
        PersistentController::deleteRecord(QStringLiteral("LIB!4711.1"));
        alerts = CorvaneTest::RecordingAlertPresenter::install();
        watcher = std::make_unique<CorvaneTest::RecordingProgram>(programs() + "/corvane-watcher");
        browser = std::make_unique<CorvaneTest::RecordingProgram>(programs() + "/browser");
        QFile::remove(watcher->path() + ".record");
        QFile::remove(browser->path() + ".record");
        notifiedBefore = notifications->delivered().size();
        common = std::make_unique<Common>(1, QStringList{"corvane-integration"});
        server.control("DELETE", "/_test/requests");
    }

    // Runs off the main thread, which stays free to show alerts.
    Common::CVLResult processLink(const QString& link, bool dlkFile = false)
    {
        return CorvaneTest::completesWhileServingEvents(60s, [&] { return common->processCVLLink(link, dlkFile); });
    }

    Common::CVLResult processFile(const QString& path)
    {
        return CorvaneTest::completesWhileServingEvents(60s, [&] { return common->processDLKFile(path); });
    }

    // The requests a link led to, but for the login manager's discovery of the configured server.
    QStringList linkRequests() const
    {
        QStringList targets = requestTargets();
        targets.removeAll(QStringLiteral("/api"));
        return targets;
    }

    // The ids checked out at the server, in request order.
    QStringList checkedOutIds() const
    {
        QStringList ids;
        for (const QString& target : requestTargets(QStringLiteral("POST"))) {
            const QString path = QUrl::fromPercentEncoding(target.toUtf8());
            if (path.endsWith(QStringLiteral("/checkout")))
                ids << path.section('/', -2, -2);
        }
        return ids;
    }

    // "<subtitle> | <text>" of each notice delivered since startOver().
    QStringList newNotices() const
    {
        QStringList notices;
        const QList<UserNotification> delivered = notifications->delivered();
        for (qsizetype index = notifiedBefore; index < delivered.size(); ++index)
            notices << delivered[index].subtitle + " | " + delivered[index].informativeText;
        return notices;
    }

    std::unique_ptr<Common> common;
    std::unique_ptr<CorvaneTest::RecordingProgram> watcher;
    std::unique_ptr<CorvaneTest::RecordingProgram> browser;
    qsizetype notifiedBefore = 0;
};

}  // namespace LinkDispatchFixture
