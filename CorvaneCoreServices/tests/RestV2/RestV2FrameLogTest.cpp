#include "RestV2TestSupport.h"

#include "Foundation/Log.h"
#include "Platform/PropertyList.h"

#include <QDir>
#include <QFile>

using namespace RestV2TestSupport;

namespace {

// At the log level of the parameter ("2" Debug, "3" everything), set as the user's configuration sets it.
class RestV2FrameLog : public RestV2ServerTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        RestV2ServerTest::SetUp();
        const QString configuration = Global::getConfigurationFilePath();
        QDir().mkpath(QFileInfo(configuration).absolutePath());
        ASSERT_EQ(PropertyList::writeXmlFile(configuration, QVariantMap{{"Enable Logging", true}, {"Log Level", GetParam()}}),
                  QString());
        folder = QDir::homePath() + "/logs";
        Log::logger().setDirectory(folder);
        Log::logger().setPrintToConsole(false);
    }

    QByteArray logText() const
    {
        QByteArray text;
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
            QFile log(file.absoluteFilePath());
            if (log.open(QIODevice::ReadOnly))
                text += log.readAll();
        }
        return text;
    }

    QString folder;
};

TEST_P(RestV2FrameLog, LinesHoldNoTokenNorSessionHeaderValue)
{
    const QString token = signIn();
    // A token of another session, which this one does not hold, comes back in the replies' headers.
    const QString foreign = server.issueToken("RROE");
    ASSERT_TRUE(server.addFault({{"path", ".*"},
                                 {"add_headers", QJsonObject{{"Set-Cookie", "tracker=fault-cookie-value"},
                                                             {"X-Auth-Token", foreign},
                                                             {"Authorization", "Bearer " + foreign}}}}));
    const auto client = this->client();
    ASSERT_TRUE(client);
    auto* v2 = dynamic_cast<RestApiVersion2*>(client.get());
    ASSERT_TRUE(v2);

    testing::internal::CaptureStdout();
    EXPECT_EQ(call([&] { return client->getCurrentUserInformation(); }).state, ApiReturnState::Success);
    EXPECT_EQ(call([&] { return client->getCurrentUserName("RROE"); }).state, ApiReturnState::Success);
    v2->setLoginID("JDOE", "login-password-value");
    EXPECT_EQ(call([&] { return client->logOut(); }).state, ApiReturnState::Success);
    const std::string dumps = testing::internal::GetCapturedStdout();

    const QByteArray log = logText();
    ASSERT_TRUE(log.contains("REST API URL - ")) << "nothing was logged at Debug";
    ASSERT_TRUE(log.contains("statusCode")) << "no response was dumped";
    for (const QString& secret : {token, foreign, QStringLiteral("fault-cookie-value"), QStringLiteral("login-password-value")}) {
        EXPECT_FALSE(log.contains(secret.toUtf8())) << secret.toStdString();
        EXPECT_EQ(dumps.find(secret.toStdString()), std::string::npos) << secret.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, RestV2FrameLog, testing::Values("2", "3"),
                         [](const auto& info) { return std::string("Level") + info.param; });

}  // namespace
