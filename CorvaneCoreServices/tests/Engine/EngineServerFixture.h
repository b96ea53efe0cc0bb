#pragma once

#include "EngineFixture.h"

#include "RestV2/RestV2TestSupport.h"

#include <QJsonArray>
#include <QUrl>

namespace EngineServerFixture {

using namespace std::chrono_literals;

inline const QString DocumentID = QStringLiteral("LIB!1234.2");
inline const QString ServerDocument = QStringLiteral("LIB!1234");
inline const QString StoredName = QStringLiteral("Report (1234.v2).docx");
// The latest version's content on the server, which the check-out handed out.
inline const QByteArray Original = "Report version 2\n";
using EngineFixture::Edited;

// The requests of the check-in on the document's routes, as "METHOD path below the library".
inline const QString Query = QStringLiteral("GET documents/LIB!1234.2");
// Where the server shows no check-out of the user's, the check-in compares
// with the latest version (here still version 2) before it calls it a conflict.
inline const QString Latest = QStringLiteral("GET documents/LIB!1234.2/versions/latest");
inline const QString LatestSize = Query;
inline const QString Operations = QStringLiteral("GET documents/LIB!1234.2/operations");
inline const QString Unlock = QStringLiteral("DELETE documents/LIB!1234.2/lock");
inline const QString Replace = QStringLiteral("PUT documents/LIB!1234.2/file");
inline const QString NewVersion = QStringLiteral("POST documents/LIB!1234.2/versions");
inline const QString Folder = QStringLiteral("GET documents/LIB!1234.2/path");
inline const QString FolderOperations = QStringLiteral("GET folders/LIB!77/operations");
inline const QString NewDocument = QStringLiteral("POST folders/LIB!77/documents");

// A list as one readable line, for comparisons whose failures must show it.
inline std::string sequence(const QStringList& items) { return items.join(QStringLiteral(" | ")).toStdString(); }

// Makes the program's ports for a session against the test server: the shared
// credentials in memory, a counting sign-in window that is cancelled, no token renewal.
struct ServerSession {
    explicit ServerSession(const QString& serverName, const QString& token = QString())
        : credentials(std::make_shared<ConnectionTestSupport::CredentialsStore>(
              SharedCredentials{serverName, "JDOE", "", "SAML", token, "2", "false", "1", ""}))
        , window(std::make_shared<ConnectionTestSupport::CountingWindow>(credentials, Global::ModalResponseCancel,
                                                                         QString()))
        , installed(credentials, std::make_shared<ConnectionTestSupport::CountingRenewal>(QString()), window)
    {
    }

    std::shared_ptr<ConnectionTestSupport::CredentialsStore> credentials;
    std::shared_ptr<ConnectionTestSupport::CountingWindow> window;
    ConnectionTestSupport::InstalledSession installed;
};

// The engine as a program uses it against the test server over HTTPS: a real
// store in the test's home, the real Trash, recorded notifications, and the
// document checked out to JDOE with a local copy recorded as the check-out does.
class EngineServerTest : public RestV2TestSupport::RestV2ServerTest {
protected:
    void SetUp() override
    {
        RestV2ServerTest::SetUp();
        // As a program runs: without the unit-test marker the store keeps its rows.
        qunsetenv("UnitTest");
        ConfigurationFixtures::writeUser({{"Maximum Retry Attempts", 5}, {"Permanently Delete", false}});
        writeErrorCodes();
        Global::Config();
        session = std::make_unique<ServerSession>(server.serverName());
        // Made now, the login manager's first load of the session cannot undo the option a test sets.
        LoginManager::shared();
        startOver();
        engine = std::make_unique<CheckInAndCheckOutManager>();
    }

    void TearDown() override
    {
        RestExchange::setRequestTimeout(60s);
        engine.reset();
        session.reset();
        RestV2ServerTest::TearDown();
    }

    // The error-code map of the administrator; none unless a suite writes one.
    virtual void writeErrorCodes() {}

    // The server's data set afresh with the document checked out to JDOE, no row, an empty Trash.
    void startOver()
    {
        server.control("POST", "/_test/reset");
        signIn();
        seed({{"checked_out_by", "JDOE"}});
        PersistentController::deleteRecord(DocumentID);
        QDir(Folders::trashFiles()).removeRecursively();
        QDir(Folders::trashInfo()).removeRecursively();
        QDir(Folders::documents() + QStringLiteral("/Corvane")).removeRecursively();
    }

    void seed(const QJsonObject& state) { server.control("POST", "/_test/documents/" + ServerDocument, state); }

    QString localCopy() const { return Folders::documents() + QStringLiteral("/Corvane/") + StoredName; }

    // A local copy with the server's content, recorded as the check-out records it.
    void checkOutLocalCopy(Access_Level access = Access_Level::fullAccess)
    {
        QDir().mkpath(QFileInfo(localCopy()).absolutePath());
        QFile file(localCopy());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Original);
        file.close();
        EngineFixture::setModificationTime(localCopy(), EngineFixture::CheckedOutAt, 0);
        engine->AddRecord(DocumentID, localCopy(), "JDOE", "JDOE", QStringLiteral("CHECKOUT"), true, access);
    }

    // The user saves the document: new bytes, a later date.
    void editLocalCopy() { EngineFixture::editLocalCopy(localCopy(), EngineFixture::CheckedOutAt + 60); }

    // The check-in as the watcher starts it, with the option the session holds.
    EngineStatus checkIn(CheckInOptions option, CheckInAndCheckOutManager* through = nullptr)
    {
        Global::setCheckInOptionsType(option);
        // The facade reloads the session from the shared credentials at each call.
        Global::handOverSession();
        CheckInAndCheckOutManager& checkingIn = through ? *through : *engine;
        return call([&] { return checkingIn.checkInDocument(DocumentID, localCopy()); });
    }

    void clearRequests() { server.control("DELETE", "/_test/requests"); }

    // The requests on the library's routes since the log was cleared, discovery and sign-in left aside.
    std::string documentRequests() const
    {
        const QString prefix = libraryPath(QString());
        QStringList sent;
        for (const QJsonObject& entry : requests()) {
            const QString target = QUrl::fromPercentEncoding(entry.value("target").toString().toUtf8());
            if (target.startsWith(prefix))
                sent << entry.value("method").toString() + ' ' + target.mid(prefix.size());
        }
        return sequence(sent);
    }

    QJsonObject serverState(const QString& document = ServerDocument) const
    {
        return server.control("GET", "/_test/documents/" + document).value("data").toObject();
    }
    QJsonArray versionsOnServer() const { return serverState().value("versions").toArray(); }
    static QByteArray contentOf(const QJsonValue& version)
    {
        return QByteArray::fromBase64(version.toObject().value("content_base64").toString().toLatin1());
    }
    QByteArray latestOnServer() const { return contentOf(versionsOnServer().last()); }
    bool checkedOutOnServer() const { return !serverState().value("checked_out_by").toString().isEmpty(); }

    QVariant row(PersistentAttribute attribute) const { return PersistentController::GetState(DocumentID, attribute); }
    QString rowText(PersistentAttribute attribute) const { return row(attribute).toString(); }
    bool rowExists() const { return PersistentController::isDocumentIDExistsInCache(DocumentID); }
    bool isRetryCandidate() const { return EngineFixture::isRetryCandidate(DocumentID); }
    bool inTrash() const { return QFileInfo::exists(Folders::trashFiles() + '/' + StoredName); }
    QByteArray localContent() const { return EngineFixture::contentOf(localCopy()); }
    // The user's save of the local copy, dated after the check-out.
    void saveLocalCopy(const QByteArray& content, std::int64_t seconds = EngineFixture::CheckedOutAt + 60) const
    {
        QFile file(localCopy());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
        file.close();
        EngineFixture::setModificationTime(localCopy(), seconds, 0);
    }
    QStringList notificationTexts() const { return EngineFixture::notificationTexts(*notifications.recorder); }
    std::string notificationsSince(qsizetype before) const { return sequence(notificationTexts().mid(before)); }

    // What a finished check-in leaves: the row gone, the copy in the Trash.
    void expectFinished() const
    {
        EXPECT_FALSE(rowExists());
        EXPECT_FALSE(QFileInfo::exists(localCopy()));
        EXPECT_TRUE(inTrash());
    }

    std::unique_ptr<ServerSession> session;
    RecordingUserNotifications::Installation notifications = RecordingUserNotifications::installed();
    std::unique_ptr<CheckInAndCheckOutManager> engine;
};

}  // namespace EngineServerFixture
