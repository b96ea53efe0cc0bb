#pragma once

#include "../Commands/LinkCommandsFixture.h"
#include "IntegrationProgram.h"
#include "Multipart.h"

#include "Application/ViewController.h"
#include "Platform/Folders.h"

#include "Session/ConfigurationFixtures.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/WebViewTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>
#include <ostream>

namespace FilingWindowFixture {

// The integration application as the launch names it.
inline const QString kProgram = QStringLiteral("/opt/corvane/bin/corvane-integration");

// Signed in as JDOE against the test server, whose dialogs the web views
// trust as a user's system does, with every log line kept.
class FilingWindowTest : public LinkCommandsFixture::LinkCommandsTest {
protected:
    void SetUp() override
    {
        LinkCommandsTest::SetUp();
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
        ASSERT_EQ(CorvaneTest::trustInWebViews(server.caFile()), QString());
        server.control("DELETE", "/_test/requests");
    }

    // How the test page answers: a script message or a navigation.
    void reply(const QJsonObject& script) const
    {
        ASSERT_TRUE(server.control("POST", "/_test/dialog-reply", script).contains("data"));
    }

    // The user chooses LIB!4711.1 in the file picker, then confirms the new
    // version in its dialog with the profile's name `name`.
    void confirmNewVersionOf4711(const QString& name) const
    {
        reply({{"dialog", "file-picker"},
               {"via", "message"},
               {"body", QJsonObject{{"type", "select"}, {"data", QJsonObject{{"selected", "LIB!4711.1"}}}}}});
        const QJsonObject confirmed{{"id", "LIB!4711.1"}, {"doc_profile", QJsonObject{{"name", name}}}};
        reply({{"dialog", "document-properties"},
               {"via", "message"},
               {"body", QJsonObject{{"type", "new_version"}, {"data", confirmed}}}});
    }

    // The loads of the dialog page itself, oldest first.
    QList<QJsonObject> dialogRequests() const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& entry : requests())
            if (entry.value("path").toString().endsWith("/index.html"))
                found << entry;
        return found;
    }

    static QString header(const QJsonObject& entry, const QString& name)
    {
        return DownloadServerTest::header(entry, name).value_or(QString());
    }

    // The profile part of each upload whose target ends with `targetEnd`, oldest first.
    QList<QJsonObject> uploadedProfiles(const QString& targetEnd) const
    {
        QList<QJsonObject> profiles;
        for (const QJsonObject& entry : requests()) {
            if (entry.value("method").toString() != "POST" || !entry.value("target").toString().endsWith(targetEnd))
                continue;
            const QList<TestServer::MultipartPart> parts = TestServer::parseMultipart(
                header(entry, "Content-Type").toUtf8(),
                QByteArray::fromBase64(entry.value("body_base64").toString().toLatin1()));
            if (!parts.isEmpty())
                profiles << QJsonDocument::fromJson(parts.first().content).object();
        }
        return profiles;
    }

    // A document of the user's, outside the checkout folder.
    static QString userDocument(const QString& name)
    {
        const QString path = CorvaneTest::currentHome().home() + "/Projects/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        CorvaneTest::writeBytes(path, "the user's edit");
        return path;
    }

    // The temporary copies left beside a file.
    static QStringList copiesBeside(const QString& path)
    {
        return QDir(QFileInfo(path).absolutePath()).entryList({".corvCopy_*"}, QDir::Files | QDir::Hidden | QDir::System);
    }
};

// The origins of the test server's pages that are not the server's.
struct ForeignOrigin {
    const char* name;
    QString (CorvaneTest::TestServerFixture::*origin)() const;
};

inline void PrintTo(const ForeignOrigin& row, std::ostream* out)
{
    *out << row.name;
}

inline auto foreignOrigins()
{
    return testing::Values(ForeignOrigin{"SecondOrigin", &CorvaneTest::TestServerFixture::frameOrigin},
                           ForeignOrigin{"PlainHttp", &CorvaneTest::TestServerFixture::plainOrigin});
}

using CorvaneTest::ForeignFrameStep;

// The filing window of the launch that the test set, in this process.
class OpenedFilingWindowTest : public FilingWindowTest {
protected:
    void TearDown() override
    {
        window.reset();
        FilingWindowTest::TearDown();
    }

    void open()
    {
        window = std::make_unique<ViewController>();
        window->viewDidLoad();
        window->show();
    }

    std::unique_ptr<ViewController> window;
};

// The built program, signed in as JDOE, under the user's eyes: a real window
// and web view, trusting the test server as the user's system would.
class FilingProgram : public FilingWindowTest {
protected:
    void SetUp() override
    {
        FilingWindowTest::SetUp();
        program = std::make_unique<IntegrationProgram::ProgramRun>();
        ASSERT_TRUE(program->watcherListens);
    }

    // What the program logged.
    static QString log()
    {
        QFile file(Folders::userLogs() + "/Corvane/Corvane Application Integration-0.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<IntegrationProgram::ProgramRun> program;
};

}  // namespace FilingWindowFixture
