/*
 * These tests check how the store is opened at its first use: making it, bringing an earlier
 * layout up to date, leaving alone a file it cannot use, and moving to the checkout folder if the
 * user allows it. Each test first arranges the files, then lets a controller call trigger the
 * set-up, and last looks at the files, the recorded alerts and the termination requests. As set-up
 * runs once per process, nothing may touch the store before the files are in place. Cases that
 * depend on folder permissions run in child processes under an ordinary user.
 */
#include "Engine/PersistentController.h"

#include "Engine/CheckInJournal.h"
#include "Engine/PersistentStore.h"
#include "Engine/StoreFixture.h"
#include "Platform/PropertyList.h"
#include "Session/ConfigurationFixtures.h"
#include "Support/LogCapture.h"
#include "Support/TestFiles.h"
#include "Support/Unprivileged.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <sys/stat.h>

using CorvaneTest::modeOf;

using namespace StoreFixture;
using ConfigurationFixtures::bytesOf;
using ConfigurationFixtures::writeBytes;

namespace {

// A whole SHA-256, as an upload records it.
const QByteArray kSentHash = QByteArray(32, '\x5a');

using PersistentControllerSetUp = PersistentStoreTest;

// Makes a valid SQLite file whose table has a column of its own and whose user_version is the
// given number. The connection is closed and its handles are out of scope before it is removed by
// name.
void writeStoreOfVersion(const QString& path, int version)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "newer");
        database.setDatabaseName(path);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        ASSERT_TRUE(query.exec("CREATE TABLE \"CheckOutFiles\" (\"documentid\" TEXT, \"later\" BLOB)"));
        ASSERT_TRUE(query.exec(QString("PRAGMA user_version = %1").arg(version)));
        database.close();
    }
    QSqlDatabase::removeDatabase("newer");
}

// Checks in a child run as another user; reports what failed on standard error.
bool check(bool condition, const char* what)
{
    if (!condition)
        std::fprintf(stderr, "failed: %s\n", what);
    // Handing the condition back lets calls be joined with &&, which stops at the first failure,
    // so only that one is printed.
    return condition;
}

QString fallbackStoreFile()
{
    return CorvaneTest::currentHome().home() + "/Documents/Corvane/Database/Persistent.sqlite";
}

// Mode 0555 lets the folder be read and searched but nothing be created in it. The folder has to
// exist before its mode changes, and the mode binds only an ordinary user, so the tests that call
// this do their store work in an unprivileged child.
void makeApplicationSupportReadOnly()
{
    const QString folder = Folders::userApplicationSupport();
    QDir().mkpath(folder);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
}

}  // namespace

TEST_F(PersistentControllerSetUp, FirstUseCreatesAPrivateWalStoreOfTheCurrentLayout)
{
    // Nothing has been created up to here; the save below is what makes the store.
    EXPECT_FALSE(QFileInfo::exists(primaryStoreFile()));
    save(checkedOut("LIB!1.1"));

    EXPECT_EQ(PersistentStore::path(), primaryStoreFile());
    DirectReader reader;
    // WAL mode is recorded in the database file itself, so a separate reader sees it too.
    EXPECT_EQ(reader.scalar("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(reader.scalar("PRAGMA user_version").toInt(), PersistentSchema::SchemaVersion);
    // Indexes that SQLite makes by itself have names starting with sqlite_autoindex and stay out
    // of this count.
    EXPECT_EQ(reader.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'CheckOutFiles%'")
                  .toInt(),
              4 + PersistentSchema::addedIndexNames().size());
    // Only the owner may enter the folder or read and write the file.
    EXPECT_EQ(modeOf(QFileInfo(primaryStoreFile()).absolutePath()), 0700u);
    EXPECT_EQ(modeOf(primaryStoreFile()), 0600u);
    EXPECT_TRUE(presenter->shown().isEmpty());
    EXPECT_EQ(terminator->requests, 0);
    // No listing has been made yet, so the table data is one empty record: neither an empty list
    // nor the record just saved.
    EXPECT_EQ(PersistentController::checkOutfilesTableData(), QList<CacheRecord>{CacheRecord()});
}

// Set-up runs once per process, so each case is a test of its own.
struct UnopenedStore {
    // Also serves as the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Puts the obstacle in place; gives the path that must stay as it is.
    std::function<QString()> prepare;
};

// GoogleTest finds this function by the type of its argument, so it has to stand in the same
// namespace as UnopenedStore. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const UnopenedStore& store, std::ostream* out)
{
    *out << store.name;
}

class PersistentControllerUnopenedStore : public PersistentStoreTest,
                                          public testing::WithParamInterface<UnopenedStore> {};

// Save is the first call to need the store and meets the obstacle. The calls after it must still
// answer, with empty results, and must bring up neither a second alert nor a second termination
// request.
TEST_P(PersistentControllerUnopenedStore, IsLeftAloneAndEndsTheProgram)
{
    const QString untouched = GetParam().prepare();
    // Read before any call reaches the store, for the comparison at the end.
    const QByteArray before = bytesOf(untouched);
    // Looking for another place reads the logging switches again: the user's
    // configuration keeps them on.
    const QString configuration = Global::getConfigurationFilePath();
    QDir().mkpath(QFileInfo(configuration).absolutePath());
    ASSERT_EQ(PropertyList::writeXmlFile(configuration, QVariantMap{{"Enable Logging", true}, {"Log Level", "3"}}),
              QString());
    const QString logs = CorvaneTest::currentHome().home() + "/logs";
    CorvaneTest::logEverythingTo(logs);

    EXPECT_FALSE(PersistentController::Save(checkedOut("LIB!1.1")));
    // A store that did not open still gives a listing with a true status, holding one empty
    // record.
    const PersistentRecords listing = PersistentController::retrieve();
    EXPECT_TRUE(listing.status);
    EXPECT_EQ(listing.data, QList<CacheRecord>{CacheRecord()});
    EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache("LIB!1.1"));
    EXPECT_EQ(PersistentController::fetchFailedFilesCount(), 0);

    const QList<AlertDescription> shown = presenter->shown();
    // The lines below index the first alert, so the test has to stop here if there is none.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].buttons, QStringList{"OK"});
    EXPECT_EQ(shown[0].messageText, "Corvane Vell");
    EXPECT_TRUE(shown[0].informativeText.startsWith("Failed to initialize the application's data.\n\n '"
                                                    + primaryStoreFile() + "'  : "))
        << shown[0].informativeText.toStdString();
    // The terminator only counts requests, which is why the test can go on after the program was
    // asked to end.
    EXPECT_EQ(terminator->requests, 1);
    EXPECT_EQ(bytesOf(untouched), before);
    // Writing to a store in WAL mode puts this file beside it, so its absence is a further sign
    // that the file was left alone.
    EXPECT_FALSE(QFileInfo::exists(primaryStoreFile() + "-wal"));
    const QString logged = QString::fromUtf8(CorvaneTest::loggedContent(logs));
    // [^\n]* keeps a match within one line, and the pattern expects a backslash before the
    // apostrophe, as the text is logged in quoted form.
    EXPECT_EQ(logged.count(QRegularExpression(
                  R"(<WARNING> <CORE:PER> [^\n]*: "\*\*\*\*Failed to initialize application\\'s saved data")")),
              1)
        << logged.toStdString();
}

// The functions run when a test calls prepare, not when the suite is registered, so their paths
// belong to the home in force at that moment.
INSTANTIATE_TEST_SUITE_P(
    PersistentControllerSetUp, PersistentControllerUnopenedStore,
    testing::Values(
        UnopenedStore{"PlainFileInTheFolderPlace",
                      [] {
                          // A plain file takes the name that the store's folder needs, so the
                          // folder cannot be made.
                          const QString folder = QFileInfo(primaryStoreFile()).absolutePath();
                          writeBytes(folder, "not a folder");
                          return folder;
                      }},
        UnopenedStore{"DamagedStore",
                      [] {
                          // An SQLite file starts with a fixed header text; 4096 times the letter
                          // x is no database at all.
                          writeBytes(primaryStoreFile(), QByteArray(4096, 'x'));
                          return primaryStoreFile();
                      }},
        UnopenedStore{"DamagedPagesInsideAStore",
                      [] {
                          // Here the file begins as a whole store and is damaged afterwards, so a
                          // check of its first bytes alone may not notice anything.
                          writeStore(primaryStoreFile(), 3000);
                          damageTablePages(primaryStoreFile(), 3);
                          return primaryStoreFile();
                      }},
        UnopenedStore{"NewerLayout",
                      [] {
                          // One above the current layout: the file is sound, but this program does
                          // not know its layout and must not change it.
                          writeStoreOfVersion(primaryStoreFile(), PersistentSchema::SchemaVersion + 1);
                          return primaryStoreFile();
                      }}),
    [](const testing::TestParamInfo<UnopenedStore>& info) { return std::string(info.param.name); });

// A store that a program of an earlier layout wrote; each runs in a process of its own, as the store opens once.
struct EarlierLayout {
    const char* name;
    // Written to the file as its user_version; from 2 on, the file also has the journal table.
    int layout;
    qsizetype steps;  // the statements that made that layout; -1 for all of them
};

class PersistentControllerEarlierLayout : public PersistentStoreTest,
                                          public testing::WithParamInterface<EarlierLayout> {};

// The file is built by hand on a connection of its own, and the first controller call then opens
// it and brings it up to date. The row must survive for each layout, the journal entry for those
// that have one, and the journal must afterwards take what the current layout records.
TEST_P(PersistentControllerEarlierLayout, KeepsItsRowsAndJournalAndGainsWhatTheCurrentLayoutRecords)
{
    const EarlierLayout& c = GetParam();
    {
        QDir().mkpath(QFileInfo(primaryStoreFile()).absolutePath());
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "earlier");
        database.setDatabaseName(primaryStoreFile());
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        // A length of -1 makes mid() return the whole list, and 4 the first four statements. The
        // old layouts are thus beginnings of the current list of steps, so inserting a statement
        // early in that list changes what these cases build.
        for (const QString& step : PersistentSchema::migrationSteps(0).mid(0, c.steps))
            ASSERT_TRUE(query.exec(step)) << step.toStdString();
        ASSERT_TRUE(query.exec("INSERT INTO \"CheckOutFiles\" (\"documentid\", \"currentstatus\") "
                               "VALUES ('LIB!9.1', 'Temporary failure')"));
        if (c.layout >= 2) {
            ASSERT_TRUE(query.exec("INSERT INTO \"CheckInJournal\" (documentid, step, device, inode, size, modified, "
                                   "changed, sha256) VALUES ('LIB!9.1', 'upload', 1, 2, 12, 3, 4, x'" +
                                   QString::fromLatin1(kSentHash.toHex()) + "')"));
        }
        // A new SQLite file has user_version 0, so without this line the file would not pass for
        // the layout it was given.
        ASSERT_TRUE(query.exec(QString("PRAGMA user_version = %1").arg(c.layout)));
        database.close();
    }
    QSqlDatabase::removeDatabase("earlier");

    // The first call that needs the store, so the upgrade has happened by the time it returns.
    EXPECT_TRUE(PersistentController::isDocumentIDExistsInCache("LIB!9.1"));
    EXPECT_EQ(DirectReader().scalar("PRAGMA user_version").toInt(), PersistentSchema::SchemaVersion);
    // The failure count's index, which the layouts before it lack.
    EXPECT_EQ(DirectReader()
                  .scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = "
                          "'CheckOutFilesOwnerStatusAccess'")
                  .toInt(),
              1);
    // The indexes that a file of the current layout may lack as well.
    for (const QString& name : PersistentSchema::addedIndexNames())
        EXPECT_EQ(DirectReader()
                      .scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '" + name + "'")
                      .toInt(),
                  1)
            << name.toStdString();
    const CheckInJournal::Reading reading = CheckInJournal::read("LIB!9.1");
    // Layout 1 had no journal, so no whole entry may turn up there; from layout 2 on, the one
    // written above must be read.
    ASSERT_EQ(reading.kind == CheckInJournal::Reading::Kind::Whole, c.layout >= 2) << reading.problem.toStdString();
    if (c.layout >= 2) {
        EXPECT_EQ(reading.entry.state, CheckInStateMachine::State::Uploading);
        EXPECT_EQ(reading.entry.sent.size, 12);
        EXPECT_EQ(reading.entry.sha256, kSentHash);
        EXPECT_EQ(reading.entry.form, CheckInStateMachine::Form::Version)
            << "an entry of the second layout is a version's upload";
    }
    // An upload as a new document whose reply has not come, then the reply naming it.
    ASSERT_TRUE(
        CheckInJournal::record("LIB!9.1", {.form = CheckInStateMachine::Form::NewDocument, .sha256 = kSentHash}));
    // From layout 2 on, an upload of a version was already recorded for this document, and the new
    // entry has to take its place; for layout 1 it is the first one.
    EXPECT_EQ(CheckInJournal::read("LIB!9.1").entry.form, CheckInStateMachine::Form::NewDocument);
    ASSERT_TRUE(
        CheckInStateMachine::move("LIB!9.1", CheckInStateMachine::State::Uploaded, {.newDocument = "LIB!77.1"}).ok);
    EXPECT_EQ(CheckInJournal::read("LIB!9.1").entry.state, CheckInStateMachine::State::Uploaded);
    EXPECT_EQ(CheckInJournal::read("LIB!9.1").entry.newDocument, "LIB!77.1");
    ASSERT_TRUE(CheckInStateMachine::move("LIB!9.1", CheckInStateMachine::State::Claimed).ok);
    // The move to Claimed ends the upload, and the journal then holds no entry for the document.
    EXPECT_EQ(CheckInJournal::read("LIB!9.1").kind, CheckInJournal::Reading::Kind::None);
}

// Four statements make layout 1, the fifth leads to 2 and the sixth to 3. The last case already
// has the current number, so the added indexes cannot depend on the number being behind.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PersistentControllerEarlierLayout,
    testing::Values(EarlierLayout{"BeforeTheJournal", 1, 4}, EarlierLayout{"JournalOfVersionUploads", 2, 5},
                    EarlierLayout{"JournalOfNewDocuments", 3, 6},
                    EarlierLayout{"CurrentBeforeTheListingIndex", PersistentSchema::SchemaVersion, -1}),
    [](const testing::TestParamInfo<EarlierLayout>& info) { return std::string(info.param.name); });

// With nobody to end the program, calls on the unopened store have to fail quietly. GetState then
// gives a variant holding an empty text, even for an attribute that is a number.
TEST_F(PersistentControllerSetUp, WithoutATerminatorTheProgramGoesOnWithoutTheStore)
{
    ApplicationTerminator::install(nullptr);
    writeBytes(primaryStoreFile(), QByteArray(4096, 'x'));
    EXPECT_FALSE(PersistentController::Save(checkedOut("LIB!1.1")));
    EXPECT_FALSE(PersistentController::deleteRecord("LIB!1.1"));
    EXPECT_EQ(PersistentController::GetState("LIB!1.1", PersistentAttribute::retrycount), QVariant(QString()));
}

// Two children are used because the store opens once per process: the first is asked and allows
// the other place, the second has to find the record there without being asked again.
TEST_F(PersistentControllerSetUp, AllowedStoreInTheCheckoutFolderIsFoundByTheNextProgram)
{
    makeApplicationSupportReadOnly();
    const bool first = CorvaneTest::runAsUnprivilegedUser([] {
        const auto presenter = CorvaneTest::RecordingAlertPresenter::install();
        presenter->answerWith({AlertPresenter::FirstButtonResponse, std::nullopt});
        const bool saved = PersistentController::Save(checkedOut("LIB!1.1"));
        const QList<AlertDescription> shown = presenter->shown();
        // value(0) gives a default alert if none was shown, so the text can be taken before the
        // number of alerts is checked.
        const QString text = shown.value(0).informativeText;
        return check(saved, "saved") && check(shown.size() == 1, "one alert")
            && check(shown.value(0).buttons == QStringList{"Allow", "Don't Allow"}, "buttons")
            && check(text.startsWith("Failed to initialize the application's data.\n "), "text start")
            && check(text.endsWith("' to create and initialize application data inside '"
                                   + CorvaneTest::currentHome().home() + "/Documents/Corvane/' directory?"),
                     "text end")
            && check(PersistentStore::path() == fallbackStoreFile(), "fallback path");
    });
    EXPECT_TRUE(first);
    EXPECT_TRUE(QFileInfo::exists(fallbackStoreFile()));
    EXPECT_FALSE(QFileInfo::exists(primaryStoreFile()));

    const bool second = CorvaneTest::runAsUnprivilegedUser([] {
        const auto presenter = CorvaneTest::RecordingAlertPresenter::install();
        return check(PersistentController::isDocumentIDExistsInCache("LIB!1.1"), "record found")
            && check(presenter->shown().isEmpty(), "no alert");
    });
    EXPECT_TRUE(second);
}

// The second button is the refusal. The terminator is installed and checked inside the child, as a
// count kept there does not reach the parent process.
TEST_F(PersistentControllerSetUp, RefusedStoreInTheCheckoutFolderEndsTheProgram)
{
    makeApplicationSupportReadOnly();
    const bool refused = CorvaneTest::runAsUnprivilegedUser([] {
        const auto presenter = CorvaneTest::RecordingAlertPresenter::install();
        presenter->answerWith({AlertPresenter::SecondButtonResponse, std::nullopt});
        const auto terminator = std::make_shared<RecordingTerminator>();
        ApplicationTerminator::install(terminator);
        return check(!PersistentController::Save(checkedOut("LIB!1.1")), "not saved")
            && check(terminator->requests == 1, "one termination request")
            && check(PersistentController::retrieve().status, "listing answers");
    });
    EXPECT_TRUE(refused);
    // A refusal must leave no store file behind in the checkout folder.
    EXPECT_FALSE(QFileInfo::exists(fallbackStoreFile()));
}
