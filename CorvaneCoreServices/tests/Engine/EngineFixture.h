#pragma once

#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/StoreFixture.h"
#include "ScriptedDocumentServer.h"

#include "Doubles/RecordingUserNotifications.h"
#include "Login/LoginManager.h"
#include "Login/ConnectionTestSupport.h"
#include "Session/ConfigurationFixtures.h"
#include "Session/CorvaneConfiguration.h"
#include "Support/TestFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

namespace EngineFixture {

inline const QString DocumentID = QStringLiteral("LIB!123.1");
// The holder's id as the server spells it; the session's is "jdoe".
inline const QString ServerHolder = QStringLiteral("JDOE");
// The local copy is checked out with the server's content.
inline const QByteArray Original = "original";
inline const QByteArray Edited = "edited bytes, a little longer";

// Sets a file's modification time to the second and nanoseconds given.
inline void setModificationTime(const QString& path, std::int64_t seconds, long nanoseconds)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

inline QByteArray contentOf(const QString& path) { return CorvaneTest::readBytes(path); }

// A check-in notice of a failure that may pass, as retries off (the default) have it: the
// user is told how the edits that wait in the copy get to the server.
inline QString keptForCheckIn(const QString& notice)
{
    return notice + QStringLiteral("\nThe copy is kept: open the document again and close it to check it in.");
}

// The ports of a signed-in program, with a token, a counting sign-in window and
// a scripted document server that holds the document checked out to the user,
// for the lifetime of the object.
struct EngineSession {
    EngineSession()
    {
        ScriptedDocumentServer::install(server);
        server->addDocument(DocumentID);
        // Made now, the login manager's first load of the session cannot undo a
        // check-in option that a test sets part-way.
        LoginManager::shared();
    }
    ~EngineSession() { ScriptedDocumentServer::uninstall(); }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    std::shared_ptr<ConnectionTestSupport::CredentialsStore> credentials =
        std::make_shared<ConnectionTestSupport::CredentialsStore>(SharedCredentials{
            StoreFixture::Server, StoreFixture::User, "", "SAML", "token", "2", "false", "1", ""});
    std::shared_ptr<ConnectionTestSupport::CountingWindow> window =
        std::make_shared<ConnectionTestSupport::CountingWindow>(credentials, Global::ModalResponseCancel, QString());
    ConnectionTestSupport::InstalledSession installed{
        credentials, std::make_shared<ConnectionTestSupport::CountingRenewal>(QString()), window};
    std::shared_ptr<ScriptedDocumentServer> server = std::make_shared<ScriptedDocumentServer>();
};

// A local copy in the checkout folder with the server's content and the given date.
inline QString writeLocalCopy(std::int64_t seconds, long nanoseconds)
{
    const QString path = Folders::documents() + QStringLiteral("/Corvane/Report (123.v1).docx");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Original);
    file.close();
    setModificationTime(path, seconds, nanoseconds);
    return path;
}

// The user saves the document: new bytes, a later date.
inline void editLocalCopy(const QString& path, std::int64_t seconds)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(Edited);
    file.close();
    setModificationTime(path, seconds, 0);
}

inline constexpr std::int64_t CheckedOutAt = 1'700'000'000;

// Whether the store offers the document's row for a retry.
inline bool isRetryCandidate(const QString& documentID)
{
    for (const CacheRecord& record : PersistentController::getRetryItems().data) {
        if (record.value(QStringLiteral("documentid")).value_or(QVariant()).toString() == documentID)
            return true;
    }
    return false;
}

// The texts of the notifications delivered so far, oldest first.
inline QStringList notificationTexts(const RecordingUserNotifications& notifications)
{
    QStringList texts;
    for (const UserNotification& notification : notifications.delivered())
        texts << notification.informativeText;
    return texts;
}

// The engine as a program uses it: a real store in the test's home, recorded
// notifications and the ports of EngineSession.
class EngineTest : public StoreFixture::PersistentStoreTest {
protected:
    void SetUp() override
    {
        writeErrorCodes();
        ConfigurationFixtures::writeUser({{"Maximum Retry Attempts", 5}, {"Permanently Delete", false}});
        Global::Config();
        PersistentStoreTest::SetUp();
        ports = std::make_unique<EngineSession>();
        server = ports->server;
        window = ports->window;
        engine = std::make_unique<CheckInAndCheckOutManager>();
    }

    void TearDown() override
    {
        engine.reset();
        ports.reset();
        PersistentStoreTest::TearDown();
    }

    // The error-code map of the administrator; none unless a suite writes one.
    virtual void writeErrorCodes() {}

    // A local copy recorded as the check-out records it.
    QString checkOutLocalCopy(Access_Level access = Access_Level::readWrite, std::int64_t seconds = CheckedOutAt,
                              long nanoseconds = 0)
    {
        localCopy = writeLocalCopy(seconds, nanoseconds);
        engine->AddRecord(DocumentID, localCopy, ServerHolder, ServerHolder, QStringLiteral("CHECKOUT"), true, access);
        return localCopy;
    }

    void editLocalCopy() { EngineFixture::editLocalCopy(localCopy, CheckedOutAt + 60); }

    QVariant row(PersistentAttribute attribute) const { return PersistentController::GetState(DocumentID, attribute); }
    bool rowExists() const { return PersistentController::isDocumentIDExistsInCache(DocumentID); }
    bool inTrash() const { return QFileInfo::exists(Folders::trashFiles() + QStringLiteral("/Report (123.v1).docx")); }

    bool isRetryCandidate() const { return EngineFixture::isRetryCandidate(DocumentID); }
    QStringList notificationTexts() const { return EngineFixture::notificationTexts(*notifications.recorder); }

    std::unique_ptr<EngineSession> ports;
    std::shared_ptr<ScriptedDocumentServer> server;
    std::shared_ptr<ConnectionTestSupport::CountingWindow> window;
    RecordingUserNotifications::Installation notifications = RecordingUserNotifications::installed();
    std::unique_ptr<CheckInAndCheckOutManager> engine;
    QString localCopy;
};

}  // namespace EngineFixture
