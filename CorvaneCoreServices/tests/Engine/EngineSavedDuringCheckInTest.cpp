// The user saves again while a check-in's upload is on its way: the server
// keeps what was sent, the later save stays on the desktop with its row, and
// the next check-in sends it. Every road that uploads a checked-out copy is run.
#include "EngineServerFixture.h"

#include "Engine/CheckInSettlement.h"
#include "Support/LogCapture.h"
#include "Support/Wait.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>
#include <functional>
#include <future>
#include <optional>

using namespace EngineServerFixture;

namespace {

const QByteArray kFirstSave = "Report, first save\n";
const QByteArray kSecondSave = "Report, second save, a little longer\n";
// How long the server holds back its answer to the upload: the save lands as
// soon as the server has the upload, so this only has to outlast that step.
constexpr int kHeld = 1500;
// The number the test server gives the first document filed in a run.
const QString kFiledDocument = QStringLiteral("LIB!5002");

class EngineSavedAgain;

struct Road {
    const char* name;
    // The upload whose reply the server holds back while the user saves.
    const char* method;
    const char* upload;
    bool permanentlyDelete;
    // The road on the local copy, holding the first save; whether it says it finished.
    std::function<bool(EngineSavedAgain&)> run;
    bool reportsFinished;
    // Where the server keeps what the road sent.
    std::function<QByteArray(EngineSavedAgain&)> sent;
    // The check-in that comes next, with the session's option.
    CheckInOptions next;
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

class EngineSavedAgain : public EngineServerTest, public testing::WithParamInterface<Road> {
public:
    using EngineServerTest::engine;
    using EngineServerTest::localCopy;

    QByteArray versionOnServer(int number) const
    {
        const QJsonArray versions = versionsOnServer();
        return number <= versions.size() ? contentOf(versions.at(number - 1)) : QByteArray();
    }
    QByteArray filedDocument() const
    {
        const QJsonArray versions = serverState(kFiledDocument).value("versions").toArray();
        return versions.isEmpty() ? QByteArray() : contentOf(versions.first());
    }

    // What the integration application hands to save and sync: a copy of the saved file.
    QString handedOverCopy() const
    {
        const QString copy =
            CorvaneTest::currentHome().home() + QStringLiteral("/handed-over/.corvCopy_") + StoredName;
        QDir().mkpath(QFileInfo(copy).path());
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(localCopy(), copy));
        return copy;
    }

    bool checkInWith(CheckInOptions option)
    {
        useOption(option);
        return engine->checkInDocument(DocumentID, localCopy()).status;
    }

    // The facade reloads the session from the shared credentials at each call.
    static void useOption(CheckInOptions option)
    {
        Global::setCheckInOptionsType(option);
        Global::handOverSession();
    }

protected:
    void SetUp() override
    {
        EngineServerTest::SetUp();
        ConfigurationFixtures::writeUser(
            {{"Maximum Retry Attempts", 5}, {"Permanently Delete", GetParam().permanentlyDelete}});
        checkOutLocalCopy();
        ASSERT_TRUE(Global::WritePRF(sideFile(), DocumentID));
        writeLocalCopy(kFirstSave, EngineFixture::CheckedOutAt + 60);
        Global::handOverSession();
    }

    QString sideFile() const { return Global::profileSideFilePath(Global::getDownloadDirectory(), localCopy()); }

    void writeLocalCopy(const QByteArray& content, std::int64_t seconds) const
    {
        ASSERT_TRUE(writeFile(localCopy(), content));
        EngineFixture::setModificationTime(localCopy(), seconds, 0);
    }

    // An editor's save: the new content in a file of its own, renamed over the old one.
    void saveByRename(const QByteArray& content) const
    {
        const QString fresh = QFileInfo(localCopy()).path() + QStringLiteral("/.~Report.tmp");
        ASSERT_TRUE(writeFile(fresh, content));
        ASSERT_EQ(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(localCopy()).constData()), 0);
    }

    bool uploadArrived(const Road& road) const
    {
        const QRegularExpression upload(QString::fromLatin1(road.upload));
        for (const QJsonObject& entry : requests()) {
            if (entry.value("method").toString() == QLatin1String(road.method) &&
                upload.match(entry.value("path").toString()).hasMatch())
                return true;
        }
        return false;
    }

    // Runs the road with the server's answer to its upload held back, and saves as `save` does the moment the
    // server has the upload; what the road answered, none where it did not get that far or did not end.
    std::optional<bool> runSavingDuringTheUpload(const Road& road, const std::function<void()>& save)
    {
        // The server takes the upload at once and holds its answer back.
        if (!server.addFault(
                {{"method", road.method}, {"path", road.upload}, {"status", 0}, {"delay_ms", kHeld}, {"times", 1}}))
            return std::nullopt;
        clearRequests();
        auto running = std::async(std::launch::async, [&] { return road.run(*this); });
        const bool arrived = CorvaneTest::waitUntil([&] { return uploadArrived(road); }, 30s);
        if (arrived)
            save();
        if (!CorvaneTest::waitUntil([&] { return running.wait_for(0s) == std::future_status::ready; }, 60s) ||
            !arrived)
            return std::nullopt;
        return running.get();
    }

    // What a save during the road leaves: the server has the first save, the second stays with its row and goes
    // with the next check-in.
    void expectTheSecondSaveKeptAndSentNext(const Road& road);

    bool heldOnServer() const
    {
        const QJsonObject state = serverState();
        return !state.value("checked_out_by").toString().isEmpty() || !state.value("locked_by").toString().isEmpty();
    }

    static bool writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }
};

bool resolve(EngineSavedAgain& test, CheckInOptions option, const QString& folder, bool upload)
{
    return test.engine->resolveConflict(DocumentID, test.localCopy(), option, folder, upload,
                                        upload ? QStringLiteral("Rescued report") : QString())
        .status;
}

const Road kRoads[] = {
    {"CheckInAsNewVersion", "POST", "/versions$", false,
     [](EngineSavedAgain& t) { return t.checkInWith(CheckInOptions::NewVersion); }, false,
     [](EngineSavedAgain& t) { return t.versionOnServer(3); }, CheckInOptions::NewVersion},
    {"CheckInAsNewVersionDeletingForGood", "POST", "/versions$", true,
     [](EngineSavedAgain& t) { return t.checkInWith(CheckInOptions::NewVersion); }, false,
     [](EngineSavedAgain& t) { return t.versionOnServer(3); }, CheckInOptions::NewVersion},
    {"CheckInByReplacing", "PUT", "/file$", false,
     [](EngineSavedAgain& t) { return t.checkInWith(CheckInOptions::ReplaceOriginal); }, false,
     [](EngineSavedAgain& t) { return t.versionOnServer(2); }, CheckInOptions::ReplaceOriginal},
    {"CheckInByReplacingDeletingForGood", "PUT", "/file$", true,
     [](EngineSavedAgain& t) { return t.checkInWith(CheckInOptions::ReplaceOriginal); }, false,
     [](EngineSavedAgain& t) { return t.versionOnServer(2); }, CheckInOptions::ReplaceOriginal},
    {"CheckInAsNewDocument", "POST", "/folders/[^/]+/documents$", false,
     [](EngineSavedAgain& t) { return t.checkInWith(CheckInOptions::NewDocument); }, false,
     [](EngineSavedAgain& t) { return t.filedDocument(); }, CheckInOptions::NewVersion},
    {"SaveAndSync", "PUT", "/file$", false,
     [](EngineSavedAgain& t) {
         return t.engine->saveAndSync(DocumentID, t.handedOverCopy(), t.localCopy(), StoredName);
     },
     true, [](EngineSavedAgain& t) { return t.versionOnServer(2); }, CheckInOptions::NewVersion},
    {"SaveAsNewVersion", "POST", "/versions$", false,
     [](EngineSavedAgain& t) { return t.engine->saveNewversionDocument(DocumentID, t.localCopy()).status; }, false,
     [](EngineSavedAgain& t) { return t.versionOnServer(3); }, CheckInOptions::NewVersion},
    {"ConflictAsNewVersion", "POST", "/versions$", false,
     [](EngineSavedAgain& t) { return resolve(t, CheckInOptions::NewVersion, {}, false); }, true,
     [](EngineSavedAgain& t) { return t.versionOnServer(3); }, CheckInOptions::NewVersion},
    {"ConflictAsNewDocumentInItsFolder", "POST", "/folders/[^/]+/documents$", false,
     [](EngineSavedAgain& t) { return resolve(t, CheckInOptions::NewDocument, {}, false); }, true,
     [](EngineSavedAgain& t) { return t.filedDocument(); }, CheckInOptions::NewVersion},
    {"ConflictAsNewDocumentInAGivenFolder", "POST", "/folders/[^/]+/documents$", false,
     [](EngineSavedAgain& t) { return resolve(t, CheckInOptions::NewDocument, QStringLiteral("LIB!78"), true); },
     true, [](EngineSavedAgain& t) { return t.filedDocument(); }, CheckInOptions::NewVersion},
};

}  // namespace

TEST_P(EngineSavedAgain, ASaveDuringTheUploadStaysForTheNextCheckIn)
{
    const Road& road = GetParam();

    EXPECT_EQ(runSavingDuringTheUpload(road, [&] { saveByRename(kSecondSave); }), road.reportsFinished);
    EXPECT_FALSE(inTrash());
    expectTheSecondSaveKeptAndSentNext(road);
}

INSTANTIATE_TEST_SUITE_P(Roads, EngineSavedAgain, testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class EngineSavedAsTheRowGoes : public EngineSavedAgain {};

}  // namespace

// The check-in has looked at the free path and is about to drop the row when the save lands: the row is
// held up there by another program's hold on the store while the editor saves.
TEST_P(EngineSavedAsTheRowGoes, ASaveBetweenTheLastLookAndTheRowsDeletionStaysForTheNextCheckIn)
{
    const Road& road = GetParam();
    const QString logFolder = CorvaneTest::currentHome().root() + QStringLiteral("/log");
    CorvaneTest::logEverythingTo(logFolder);
    const QByteArray deleting = "Begin delete-CacheData for " + DocumentID.toUtf8();
    // The release's answer waits long enough for the hold on the store to come before the copy leaves.
    ASSERT_TRUE(server.addFault({{"method", "DELETE"}, {"path", "/lock$"}, {"status", 0}, {"delay_ms", kHeld},
                                 {"times", 1}}));
    auto running = std::async(std::launch::async, [&] { return road.run(*this); });
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return documentRequests().find(Unlock.toStdString()) != std::string::npos; },
                                       30s));
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
        holder.setDatabaseName(StoreFixture::primaryStoreFile());
        ASSERT_TRUE(holder.open());
        QSqlQuery hold(holder);
        ASSERT_TRUE(hold.exec("BEGIN IMMEDIATE"));
        const bool reached = CorvaneTest::waitUntil(
            [&] { return CorvaneTest::loggedContent(logFolder).contains(deleting); }, 60s);
        if (reached)
            saveByRename(kSecondSave);
        ASSERT_TRUE(hold.exec("ROLLBACK"));
        holder.close();
        ASSERT_TRUE(reached) << "the check-in never came to drop the row";
    }
    QSqlDatabase::removeDatabase("holder");
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return running.wait_for(0s) == std::future_status::ready; }, 90s));
    EXPECT_FALSE(running.get()) << "a check-in that left a later save unsent is no success";
    expectTheSecondSaveKeptAndSentNext(road);
}

INSTANTIATE_TEST_SUITE_P(Roads, EngineSavedAsTheRowGoes, testing::Values(kRoads[0], kRoads[1]),
                         [](const auto& info) { return std::string(info.param.name); });

void EngineSavedAgain::expectTheSecondSaveKeptAndSentNext(const Road& road)
{
    EXPECT_EQ(road.sent(*this), kFirstSave);
    EXPECT_EQ(localContent(), kSecondSave);
    EXPECT_TRUE(QFileInfo::exists(sideFile()));
    ASSERT_TRUE(rowExists());
    EXPECT_EQ(rowText(PersistentAttribute::subStateStatus), CheckInStateMachine::textOf(CheckInStateMachine::Mark::ChangedAfterUpload));
    EXPECT_TRUE(heldOnServer()) << "the later save still goes in on the check-out";

    useOption(road.next);
    CheckInAndCheckOutManager nextRun;
    EXPECT_TRUE(call([&] { return nextRun.checkInDocument(DocumentID, localCopy()); }).status);

    EXPECT_EQ(latestOnServer(), kSecondSave);
    EXPECT_EQ(road.sent(*this), road.next == CheckInOptions::ReplaceOriginal ? kSecondSave : kFirstSave);
    EXPECT_FALSE(heldOnServer());
    EXPECT_FALSE(rowExists());
    EXPECT_FALSE(QFileInfo::exists(localCopy()));
    EXPECT_EQ(inTrash(), !road.permanentlyDelete);
}

namespace {

class EngineSyncedAndSavedAgain : public EngineSavedAgain {};

}  // namespace

// Save and sync records what it sent, not the file as it is afterwards: a save
// in place of the same size within the same second is still sent next time.
TEST_P(EngineSyncedAndSavedAgain, ASaveThatTheDateAndSizeCannotTellIsStillSent)
{
    const QByteArray sameSize = QByteArray(kFirstSave).replace("first", "later");
    ASSERT_EQ(sameSize.size(), kFirstSave.size());
    EngineFixture::setModificationTime(localCopy(), EngineFixture::CheckedOutAt + 60, 100'000'000);

    EXPECT_EQ(runSavingDuringTheUpload(GetParam(),
                                       [&] {
                                           QFile file(localCopy());
                                           ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                                           ASSERT_EQ(file.write(sameSize), sameSize.size());
                                           file.close();
                                           EngineFixture::setModificationTime(
                                               localCopy(), EngineFixture::CheckedOutAt + 60, 900'000'000);
                                       }),
              true);
    EXPECT_EQ(versionOnServer(2), kFirstSave);

    CheckInAndCheckOutManager nextRun;
    useOption(CheckInOptions::NewVersion);
    EXPECT_TRUE(call([&] { return nextRun.checkInDocument(DocumentID, localCopy()); }).status);

    EXPECT_EQ(latestOnServer(), sameSize);
    expectFinished();
}

INSTANTIATE_TEST_SUITE_P(Roads, EngineSyncedAndSavedAgain, testing::Values(kRoads[5]),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class EngineSavedTheSameAgain : public EngineSavedAgain {};

}  // namespace

// A save during the upload that writes back exactly the bytes and the date that went out (an editor's rename
// of an identical file) is no change: the road ends as without it, and nothing goes a second time.
TEST_P(EngineSavedTheSameAgain, ASaveOfTheVeryBytesSentSendsNothingMore)
{
    const Road& road = GetParam();

    EXPECT_EQ(runSavingDuringTheUpload(road,
                                       [&] {
                                           saveByRename(kFirstSave);
                                           EngineFixture::setModificationTime(localCopy(),
                                                                              EngineFixture::CheckedOutAt + 60, 0);
                                       }),
              true);
    EXPECT_EQ(road.sent(*this), kFirstSave);
    const qsizetype versions = versionsOnServer().size();
    // A road that keeps the copy checked out (the sync) leaves it to a check-in, which finds nothing to send.
    if (rowExists()) {
        EXPECT_NE(rowText(PersistentAttribute::subStateStatus), CheckInStateMachine::textOf(CheckInStateMachine::Mark::ChangedAfterUpload));
        useOption(CheckInOptions::NewVersion);
        CheckInAndCheckOutManager nextRun;
        EXPECT_TRUE(call([&] { return nextRun.checkInDocument(DocumentID, localCopy()); }).status);
    }
    EXPECT_EQ(versionsOnServer().size(), versions);
    EXPECT_FALSE(heldOnServer());
    EXPECT_FALSE(rowExists());
    EXPECT_FALSE(QFileInfo::exists(localCopy()));
}

INSTANTIATE_TEST_SUITE_P(Roads, EngineSavedTheSameAgain,
                         testing::Values(kRoads[0], kRoads[2], kRoads[4], kRoads[5], kRoads[7], kRoads[9]),
                         [](const auto& info) { return std::string(info.param.name); });
