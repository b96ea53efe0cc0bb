#pragma once

#include "../Commands/LinkCommandsFixture.h"

#include "Session/ConfigurationFixtures.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/WebViewTrust.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace FilingWindowFixture {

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

}  // namespace FilingWindowFixture
