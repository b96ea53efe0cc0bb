#pragma once

#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/PersistentController.h"
#include "RestV2/RestV2DownloadSupport.h"

#include "Doubles/RecordingUserNotifications.h"
#include "Support/RecordingAlertPresenter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace EngineSaveFixture {

using namespace RestV2DownloadSupport;

inline const QString Source = QStringLiteral("LIB!1234.2");
inline const QString SourceName = QStringLiteral("Report (1234.v2).docx");

// The engine of a program signed in to the test server as JDOE, who holds
// LIB!1234.2 checked out into the checkout folder and recorded in the store,
// with recorded notices and alerts and an empty request log.
class EngineSaveTest : public DownloadServerTest {
protected:
    using DownloadServerTest::DownloadServerTest;

    void SetUp() override
    {
        // A login manager left by an earlier test would keep that test's choice of client.
        LoginManager::dispose();
        DownloadServerTest::SetUp();
        // As a program runs: without the unit-test marker the store keeps its rows.
        qunsetenv("UnitTest");
        // An empty program folder: the watcher is not running and cannot be started.
        QDir().mkpath(home() + "/no-programs");
        qputenv("CORVANE_APP_DIR", (home() + "/no-programs").toUtf8());
        checkOutSource();
    }

    // The server's data set as it started, a new sign-in, no rows, and the source checked out again.
    void startOver()
    {
        server.control("POST", "/_test/reset");
        token = signIn();
        resetFolders();
        PersistentController::deleteAllRecords();
        checkOutSource();
    }

    void checkOutSource()
    {
        const OpenDocumentResult checkedOut = call([this] { return engine.checkOutDocument(Source); });
        ASSERT_TRUE(checkedOut.status) << checkedOut.message.toStdString();
        localCopy = checkedOut.filePath;
        ASSERT_TRUE(QFileInfo::exists(sideFileOf(localCopy)));
        server.control("DELETE", "/_test/requests");
    }

    static QString sideFileOf(const QString& path) { return Global::profileSideFilePath(checkoutFolder(), path); }

    // A file the integration application was handed, outside the checkout folder.
    static QString handedOver(const QString& name, const QByteArray& content)
    {
        const QString path = home() + "/handed-over/" + name;
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(writeFile(path, content));
        return path;
    }

    // A file the mail client exported for filing.
    static QString exported(const QString& name, const QByteArray& content = "From: a\r\n\r\nbody\r\n")
    {
        return handedOver("exports/" + name, content);
    }

    // The document requests since the set-up, as "<method> <path from the document id on>".
    QStringList documentCalls() const
    {
        QStringList calls;
        for (const QJsonObject& entry : requests()) {
            const QString path = entry.value("path").toString();
            const qsizetype at = path.indexOf("/documents/");
            if (path.startsWith("/api/") && at >= 0)
                calls << entry.value("method").toString() + ' ' + path.mid(at + 11);
        }
        return calls;
    }

    // Uploads of new documents into the folder, oldest first.
    QList<QJsonObject> uploadsInto(const QString& folder) const
    {
        QList<QJsonObject> uploads;
        for (const QJsonObject& entry : requests())
            if (entry.value("method").toString() == "POST" &&
                entry.value("path").toString().endsWith("/folders/" + folder + "/documents"))
                uploads << entry;
        return uploads;
    }

    QStringList pathsOfRequests() const
    {
        QStringList paths;
        for (const QJsonObject& entry : requests())
            paths << entry.value("path").toString();
        return paths;
    }

    // The server's own view of a document (without version): holder, versions with their content.
    QJsonObject onServer(const QString& document) const
    {
        return server.control("GET", "/_test/documents/" + document).value("data").toObject();
    }
    QByteArray versionContent(const QString& document, int version) const
    {
        const QJsonArray versions = onServer(document).value("versions").toArray();
        return version <= versions.size()
                   ? QByteArray::fromBase64(versions.at(version - 1).toObject().value("content_base64").toString().toLatin1())
                   : QByteArray();
    }

    static QVariant row(const QString& document, PersistentAttribute attribute)
    {
        return PersistentController::GetState(document, attribute);
    }
    static bool tracked(const QString& document) { return PersistentController::isDocumentIDExistsInCache(document); }
    // The ids of the rows that point at the file.
    static QStringList rowsPointingAt(const QString& path)
    {
        QStringList ids;
        for (const CacheRecord& record :
             PersistentController::getAllRecordsFor(rawValue(PersistentAttribute::fullfilepath), {path}).data)
            ids << record.value(rawValue(PersistentAttribute::documentid)).value_or(QVariant()).toString();
        return ids;
    }

    // Every notice shown, as "<subtitle>|<text>".
    QStringList notices() const
    {
        QStringList shown;
        for (const UserNotification& notification : notifications->delivered())
            shown << notification.subtitle + '|' + notification.informativeText;
        return shown;
    }

    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> alerts = CorvaneTest::RecordingAlertPresenter::install();
    RecordingUserNotifications::Installation notifications = RecordingUserNotifications::installed();
    CheckInAndCheckOutManager engine;
    QString localCopy;
};

}  // namespace EngineSaveFixture
