/*
 * Runs the engine's decision on opening a document against a test server and checks what it leaves
 * behind. A case puts the server and the checkout folder into a state, queues the button presses,
 * then calls the engine while events are served. Afterwards the result, the questions shown, the
 * server calls, the stored row, the files announced on the watcher's channel and the notifications
 * are compared as text. The cases of a loop share one fixture, so startOver has to run before the
 * state is arranged, or traces of the case before would count. Separate tests cover the
 * announcement of a local copy, the action title in failures, path-like server names and the
 * backup of a replaced file.
 */
#include "EngineOpenFixture.h"

#include "Platform/UrlChannel.h"
#include "Support/ChildMode.h"
#include "Support/Wait.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

using namespace EngineOpenFixture;

namespace {

// The test's own receiver listens under this name, so what the engine sends to the channel arrives
// in this process.
const QString kWatcher = QStringLiteral("com.corvane.useractionwatcher");
const QString kDeclared = QStringLiteral("LIB!4800.1");
// Version 1 of the document whose version 2 is kDocument. Opening it is what brings up the
// question about a newer version.
const QString kOlder = QStringLiteral("LIB!1234.1");
const QString kDeclaredQuestion =
    QStringLiteral("Document is declared as record. Would you like to open it as read-only?");
const QString kDeclined = QStringLiteral("User does not want to open the document as readonly.");

// The alert reports buttons by position, so these names hold only while the questions list Yes, No
// and Cancel in that order. Of the questions here, the cases use Cancel only for the one about a
// newer version.
constexpr long long kYes = AlertPresenter::FirstButtonResponse;
constexpr long long kNo = AlertPresenter::SecondButtonResponse;
constexpr long long kCancel = AlertPresenter::ThirdButtonResponse;

// One line per entry, so a failing comparison reads as text.
std::string lines(const QStringList& list)
{
    // An empty list becomes an empty string, so a case that expects nothing compares against "".
    return list.join('\n').toStdString();
}

QString otherHolderQuestion(const QString& holder, const QString& description)
{
    // The two spaces after "Document" belong to the text that is compared. The file name is
    // written out here without its version, so the helper fits only the Report document.
    return "Document  'Report.docx' is checked out by " + holder + " (" + description +
           ") Would you like to open it as read-only?";
}

// The watcher as the engine reaches it, on the watcher's own channel.
class WatcherStandIn {
public:
    WatcherStandIn()
    {
        // A constructor cannot use a fatal assertion, so the outcome is kept and SetUp checks it.
        listening = receiver.listen(kWatcher);
        // The lambda holds this object's address, so the object has to stay where it was
        // constructed.
        QObject::connect(&receiver, &UrlReceiver::urlReceived, [this](const QString& url) { urls << url; });
    }

    // The files handed over, each with the process id 0 that the engine always sends.
    QStringList files() const
    {
        QStringList told;
        for (const QString& url : urls) {
            // The file name is decoded in full, so the spaces in "Report (1234.v2).docx" compare
            // as plain characters however the URL carried them. A process id that is absent or
            // differs from "0" adds a suffix, which makes the comparison of the path fail and
            // shows the reason.
            const QUrlQuery query{QUrl(url)};
            told << query.queryItemValue("filename", QUrl::FullyDecoded) +
                        (query.queryItemValue("processid") == "0" ? QString() : QStringLiteral(" (pid not 0)"));
        }
        return told;
    }

    UrlReceiver receiver;
    bool listening = false;
    QStringList urls;
};

// The row a check-out or download leaves, as AddRecord writes it.
struct StoredRow {
    // Just the two values that differ between a check-out and a read-only download. What both have
    // in common is checked in expectRow.
    QString lastaction;
    QString access;
};

// The decision for one document: the state the server and the folder are put
// in, the buttons pressed, and all the decision leaves behind.
struct Decision {
    const char* name;
    // The id handed to the engine. It can differ from storedId: asking for LIB!1234.1 and
    // answering Yes stores a row for LIB!1234.2.
    QString documentId;
    // Runs after startOver and before the decision. Any earlier, and the reset would wipe what it
    // set up.
    std::function<void()> arrange;
    // One response for each expected question, in order, and empty where no question may come up.
    QList<long long> answers;
    OpenDecisionResult result;
    QStringList prompts;
    // After discovery, which precedes every call: "<method> <path below the library>".
    QStringList calls;
    // The id of the row the decision wrote, and its values.
    QString storedId;
    // Without a value, none of the three documents may have a row afterwards.
    std::optional<StoredRow> stored;
    // Names of the files handed to the watcher.
    QStringList toldWatcher;
    // "<subtitle> | <text>" of each notification.
    QStringList notified = {};
};

class EngineOpenDecision : public EngineOpen {
protected:
    void SetUp() override
    {
        EngineOpen::SetUp();
        // The watcher is built together with the fixture, before SetUp. If it could not take the
        // channel, the test body is skipped here, as every expected hand-over would go unseen.
        ASSERT_TRUE(watcher.listening);
    }

    // The server's data set, a fresh sign-in, empty folders and no rows.
    void startOver()
    {
        // The reset goes first, so that the sign-in after it belongs to the server's new state.
        server.control("POST", "/_test/reset");
        token = signIn();
        resetFolders();
        // The store outlives a case, and a row from the one before could satisfy expectRow or
        // break it.
        for (const QString& id : {kDocument, kOlder, kDeclared})
            PersistentController::deleteRecord(id);
        // A new presenter drops both the alerts already shown and the answers an earlier case
        // queued but did not use.
        alerts = CorvaneTest::RecordingAlertPresenter::install();
        watcher.urls.clear();
        QFile::remove(editorLog());
        // Delivered notifications are not cleared. Their count is noted instead, and
        // newNotifications reads from there on.
        notifiedBefore = notifications->delivered().size();
    }

    // Takes the id without a version, such as LIB!1234, because the state belongs to the document
    // as a whole. A failed assertion leaves just this helper: the failure is recorded and the
    // caller carries on.
    void seed(const QString& document, const QJsonObject& state)
    {
        ASSERT_FALSE(server.control("POST", "/_test/documents/" + document, state).contains("error"));
    }

    // The checked-out query of "Report" answered with `changes` over a record
    // of the document held by nobody, `times` times (-1: every time).
    void answerQueryWith(const QJsonObject& changes, int times)
    {
        QJsonObject data{{"id", kDocument},       {"name", "Report"},     {"extension", "docx"},
                         {"access", "full_access"}, {"operator", "JDOE"},   {"author", "JDOE"},
                         {"is_checked_out", false}, {"is_in_use", false},   {"in_use_by", ""},
                         {"in_use_by_description", ""}};
        // Inserting under a key that exists replaces its value, so {"is_checked_out", true}
        // overrides the false above and the other defaults stay.
        for (auto change = changes.begin(); change != changes.end(); ++change)
            data.insert(change.key(), change.value());
        // The pattern accepts the exclamation mark plain or as %21. Its closing $ limits it to the
        // query of the document itself, so requests ending in /versions/latest, /checkout or
        // /download still reach the server's own data.
        ASSERT_TRUE(server.addFault({{"path", "/documents/LIB(!|%21)1234\\.2$"},
                                     {"method", "GET"},
                                     {"status", 200},
                                     {"body", QString::fromUtf8(QJsonDocument(QJsonObject{{"data", data}}).toJson())},
                                     {"times", times}}));
    }

    void answerHeldWithoutDescription(const QString& holder)
    {
        // The description stays empty as in the base record, which makes the engine look the
        // holder up under users/. Just one query is answered this way.
        answerQueryWith({{"is_checked_out", true}, {"is_in_use", true}, {"in_use_by", holder}}, 1);
    }

    // The server refuses every request to the path with the status and "Service unavailable".
    void failWith(const QString& path, int status)
    {
        // The body is the same for each status, and its message is the text the cases expect in
        // the result and in the notification.
        ASSERT_TRUE(server.addFault({{"path", path},
                                     {"method", "GET"},
                                     {"status", status},
                                     {"body", R"({"error":{"code":"E503","message":"Service unavailable"}})"}}));
    }

    void writeCopy(const QString& name, const QByteArray& content)
    {
        // The name has to be the one the engine computes for the document, such as "Contract
        // (4800.v1).pdf", for the file to count as its local copy. Call it after startOver, which
        // empties the folders.
        ASSERT_TRUE(writeFile(checkoutFolder() + name, content));
    }

    OpenDecisionResult decide(const QString& documentId, const QList<long long>& answers)
    {
        // The answers are queued before the call, because the alerts come up while the engine is
        // still working.
        for (const long long response : answers) {
            AlertAnswer answer;
            answer.response = response;
            alerts->answerWith(answer);
        }
        // This thread's events are served while the decision runs, for up to 60 seconds. The title
        // passed here comes back in failure notices, as in "Open document failed-Service
        // unavailable".
        return CorvaneTest::completesWhileServingEvents(
            60s, [&] { return engine.executeOpenDocumentAction(documentId, "Open document"); });
    }

    QStringList prompts() const
    {
        QStringList texts;
        for (const AlertDescription& alert : alerts->shown())
            texts << alert.informativeText;
        return texts;
    }

    // The server calls below the library (and the user routes), without discovery.
    QStringList calls() const
    {
        const QString library = libraryPath("");
        const QString customer = QStringLiteral("/api/v2/customers/42/");
        QStringList made;
        for (const QJsonObject& entry : requests()) {
            // Decoding makes "LIB%211234.2" and "LIB!1234.2" the same text, so the expected calls
            // can be written with the plain id.
            QString target = QUrl::fromPercentEncoding(entry.value("target").toString().toUtf8());
            if (target == "/api")
                continue;
            // A target under neither prefix is kept whole, so a request to an unexpected place
            // shows up in the comparison.
            if (target.startsWith(library))
                target = target.mid(library.size());
            else if (target.startsWith(customer))
                target = target.mid(customer.size());
            made << entry.value("method").toString() + ' ' + target;
        }
        return made;
    }

    QStringList newNotifications() const
    {
        QStringList texts;
        const QList<UserNotification> delivered = notifications->delivered();
        for (qsizetype i = notifiedBefore; i < delivered.size(); ++i)
            texts << delivered[i].subtitle + " | " + delivered[i].informativeText;
        return texts;
    }

    void expectRow(const Decision& d)
    {
        // All three ids are checked, so a row written under another of these documents is noticed
        // too.
        if (!d.stored) {
            for (const QString& id : {kDocument, kOlder, kDeclared})
                EXPECT_FALSE(PersistentController::isDocumentIDExistsInCache(id)) << id.toStdString();
            return;
        }
        const auto value = [&](PersistentAttribute attribute) {
            return PersistentController::GetState(d.storedId, attribute);
        };
        // State, status and mapping code are the same for a check-out and a read-only download, so
        // they are fixed here and not part of the table.
        EXPECT_EQ(value(PersistentAttribute::currentstate).toString(), "DOWNLOAD");
        EXPECT_EQ(value(PersistentAttribute::currentstatus).toString(), "SUCCESS");
        EXPECT_EQ(value(PersistentAttribute::mappingcode).toLongLong(), 3001);
        EXPECT_EQ(value(PersistentAttribute::lastaction).toString(), d.stored->lastaction);
        EXPECT_EQ(value(PersistentAttribute::accesspermission).toString(), d.stored->access);
        // The path is built from the first file handed to the watcher. A case that expects a row
        // therefore has to name that file in toldWatcher, or just the folder would be compared.
        EXPECT_EQ(value(PersistentAttribute::fullfilepath).toString(), checkoutFolder() + d.toldWatcher.value(0));
    }

    WatcherStandIn watcher;
    qsizetype notifiedBefore = 0;
};

// Each entry of the table is one complete path through the decision, and the order of its server
// calls is part of what is checked.
TEST_F(EngineOpenDecision, EveryBranchAsksItsQuestionsAndEndsWhereTheAnswersLead)
{
    // Local names are built from name, number, version and extension: LIB!1234.2 with "Report" and
    // "docx" gives this one.
    const QString report = QStringLiteral("Report (1234.v2).docx");
    const QString contract = QStringLiteral("Contract (4800.v1).pdf");
    const QStringList queryAndLatest = {"GET documents/LIB!1234.2", "GET documents/LIB!1234.2/versions/latest"};
    // Both ways of fetching query the document again first. A plain check-out thus makes four
    // calls: document, latest version, document, checkout.
    const QStringList checkOut = {"GET documents/LIB!1234.2", "POST documents/LIB!1234.2/checkout"};
    const QStringList download = {"GET documents/LIB!1234.2", "GET documents/LIB!1234.2/download"};
    // The first list is taken by value, so appending to it leaves the shared constants as they
    // are.
    const auto then = [](QStringList first, const QStringList& rest) { return first << rest; };
    // The title in the question is that of the version asked for, v.1, and not of the newer one.
    const QString newerQuestion = "A newer version of the document exists. - 'Report - #1234 v.1'. "
                                  "Do you want to open the latest version?";
    const QStringList olderAndLatest = {"GET documents/LIB!1234.1", "GET documents/LIB!1234.1/versions/latest"};
    // The two last actions differ in letter case and are compared exactly.
    const StoredRow checkedOut{"CHECKOUT", "full_access"};
    const StoredRow readOnly{"Checkout", "read"};

    const Decision decisions[] = {
        {"a declared record, declined", kDeclared, [] {}, {kNo},
         {false, kDeclined, ResultType::Return}, {kDeclaredQuestion}, {"GET documents/LIB!4800.1"}, {}, {}, {}},
        {"a declared record, opened read-only", kDeclared, [] {}, {kYes},
         {true, "", ResultType::APIError}, {kDeclaredQuestion},
         {"GET documents/LIB!4800.1", "GET documents/LIB!4800.1", "GET documents/LIB!4800.1/download"},
         kDeclared, readOnly, {contract}},
        {"a declared record the user holds with a local copy", kDeclared,
         [&] {
             // Being the holder and having a copy does not spare the user the question: a declared
             // record is asked about first, and No hands nothing to the watcher.
             seed("LIB!4800", {{"checked_out_by", "JDOE"}});
             writeCopy(contract, "local copy");
         },
         {kNo}, {false, kDeclined, ResultType::Return}, {kDeclaredQuestion}, {"GET documents/LIB!4800.1"}, {}, {}, {}},
        {"the user's own check-out with its local copy", kDocument,
         [&] {
             // The shortest way to an open file: one query, no question, no new row, and the copy
             // goes to the watcher as it is.
             seed("LIB!1234", {{"checked_out_by", "JDOE"}});
             writeCopy(report, "local edits");
         },
         {}, {true, "Success", ResultType::Success}, {}, {"GET documents/LIB!1234.2"}, {}, {}, {report}},
        {"the user's own check-out without a local copy, opened read-only", kDocument,
         [&] { seed("LIB!1234", {{"checked_out_by", "JDOE"}}); }, {kYes}, {true, "", ResultType::APIError},
         {otherHolderQuestion("JDOE", "Jane Doe")}, then({"GET documents/LIB!1234.2"}, download), kDocument,
         readOnly, {report}},
        {"the holder differs from the user only in letter case", kDocument,
         [&] {
             // The signed-in user is JDOE. Holder ids are compared with case, so "jdoe" counts as
             // somebody else and the local copy is not opened.
             seed("LIB!1234", {{"checked_out_by", "jdoe"}});
             writeCopy(report, "local edits");
         },
         {kNo}, {false, kDeclined, ResultType::Return}, {otherHolderQuestion("jdoe", "Jane Doe")},
         {"GET documents/LIB!1234.2"}, {}, {}, {}},
        {"another holder, declined", kDocument, [&] { seed("LIB!1234", {{"checked_out_by", "RROE"}}); }, {kNo},
         {false, kDeclined, ResultType::Return}, {otherHolderQuestion("RROE", "Richard Roe")},
         {"GET documents/LIB!1234.2"}, {}, {}, {}},
        {"another holder, opened read-only", kDocument, [&] { seed("LIB!1234", {{"checked_out_by", "RROE"}}); },
         {kYes}, {true, "", ResultType::APIError}, {otherHolderQuestion("RROE", "Richard Roe")},
         then({"GET documents/LIB!1234.2"}, download), kDocument, readOnly, {report}},
        {"another holder without a description: the server names the holder", kDocument,
         [&] { answerHeldWithoutDescription("RROE"); }, {kNo}, {false, kDeclined, ResultType::Return},
         {otherHolderQuestion("RROE", "Richard Roe")}, {"GET documents/LIB!1234.2", "GET users/RROE"}, {}, {}, {}},
        {"another holder the server cannot name either: the id stands", kDocument,
         [&] { answerHeldWithoutDescription("XGONE"); }, {kNo}, {false, kDeclined, ResultType::Return},
         {otherHolderQuestion("XGONE", "XGONE")}, {"GET documents/LIB!1234.2", "GET users/XGONE"}, {}, {}, {}},
        {"the latest version with full access is checked out", kDocument, [] {}, {},
         {true, "", ResultType::APIError}, {}, then(queryAndLatest, checkOut), kDocument, checkedOut, {report}},
        {"the latest version with read access, opened read-only", kDocument,
         [&] { seed("LIB!1234", {{"access", "read"}}); }, {kYes}, {true, "", ResultType::APIError},
         {QString::fromUtf8("User has read-only permission to \u201CReport (1234.v2)\u201D. Would you like to open "
                            "it as read-only?")},
         then(queryAndLatest, download), kDocument, readOnly, {report}},
        {"the latest version with read access, declined", kDocument, [&] { seed("LIB!1234", {{"access", "read"}}); },
         {kNo}, {false, kDeclined, ResultType::Return},
         {QString::fromUtf8("User has read-only permission to \u201CReport (1234.v2)\u201D. Would you like to open "
                            "it as read-only?")},
         queryAndLatest, {}, {}, {}},
        {"the latest version with change_security access", kDocument,
         [&] { seed("LIB!1234", {{"access", "change_security"}}); }, {},
         {false, "Invalid access type.", ResultType::Error}, {}, queryAndLatest, {}, {}, {}},
        {"a newer version exists, Yes opens the latest", kOlder, [] {}, {kYes}, {true, "", ResultType::APIError},
         {newerQuestion},
         then(then(olderAndLatest, {"GET documents/LIB!1234.1/versions/latest", "GET documents/LIB!1234.2"}),
              checkOut),
         kDocument, checkedOut, {report}},
        {"a newer version exists, No checks out the version asked for", kOlder, [] {}, {kNo},
         {true, "", ResultType::APIError}, {newerQuestion},
         then(olderAndLatest, {"GET documents/LIB!1234.1", "POST documents/LIB!1234.1/checkout"}), kOlder,
         checkedOut, {"Report (1234.v1).docx"}},
        {"a newer version exists, Cancel", kOlder, [] {}, {kCancel}, {false, "User cancelled", ResultType::Return},
         {newerQuestion}, olderAndLatest, {}, {}, {}},
        {"a newer version exists, the alert closed without a button", kOlder, [] {}, {AlertAnswer::NoResponse},
         {false, "Unknown error", ResultType::Error}, {newerQuestion}, olderAndLatest, {}, {}, {}},
        {"a newer version exists, Yes, and the server names no latest version", kOlder,
         [&] {
             // The pattern catches both requests for the latest version. The first empty id
             // differs from the one asked for, so the question still comes up; after Yes the
             // second leaves nothing to open, and no further document query follows.
             ASSERT_TRUE(server.addFault(
                 {{"path", "/versions/latest$"}, {"status", 200}, {"body", R"({"data":{"id":""}})"}}));
         },
         {kYes}, {false, "Invalid input parameters.", ResultType::Error}, {newerQuestion},
         then(olderAndLatest, {"GET documents/LIB!1234.1/versions/latest"}), {}, {}, {}},
        {"the checked-out query fails: nothing is asked", kDocument,
         [&] { failWith("/documents/LIB(!|%21)1234\\.2$", 503); }, {},
         {false, "Service unavailable", ResultType::APIError}, {}, {"GET documents/LIB!1234.2"}, {}, {}, {},
         {"#1234.v2 | Open document failed-Service unavailable"}},
        {"the latest-version test fails: nothing is asked", kDocument, [&] { failWith("/versions/latest$", 500); },
         {}, {false, "Service unavailable", ResultType::APIError}, {}, queryAndLatest, {}, {}, {}},
    };
    for (const Decision& d : decisions) {
        SCOPED_TRACE(d.name);
        startOver();
        d.arrange();

        const OpenDecisionResult result = decide(d.documentId, d.answers);

        // These checks do not stop the test, so one run reports every difference of a case and
        // goes on to the next.
        EXPECT_EQ(result.status, d.result.status);
        EXPECT_EQ(result.message, d.result.message);
        EXPECT_EQ(result.type, d.result.type);
        EXPECT_EQ(lines(prompts()), lines(d.prompts));
        EXPECT_EQ(lines(calls()), lines(d.calls));
        expectRow(d);
        QStringList told;
        for (const QString& name : d.toldWatcher)
            told << checkoutFolder() + name;
        // The watcher's channel takes a URL at once and passes it on once this thread is free.
        CorvaneTest::waitUntil([&] { return lines(watcher.files()) == lines(told); }, 5s);
        // The wait's own outcome is ignored: this comparison decides, and it prints both lists
        // when they differ.
        EXPECT_EQ(lines(watcher.files()), lines(told));
        EXPECT_EQ(lines(newNotifications()), lines(d.notified));
    }
}

TEST_F(EngineOpenDecision, TheOwnLocalCopyIsAnnouncedAndOpenedAsItIs)
{
    // The desktop's application lookup takes the XDG folders of the first home it sees.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    startOver();
    seed("LIB!1234", {{"checked_out_by", "JDOE"}});
    writeCopy(kStoredName, "local edits");
    QFile copy(localCopy());
    // Setting a file time needs an open file. ReadWrite keeps the content, where WriteOnly alone
    // would empty it and spoil the size checked below.
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    // 1,700,000,000 seconds after the epoch is 2023-11-14 22:13:20 in UTC, the text expected in
    // the announcement.
    ASSERT_TRUE(copy.setFileTime(QDateTime::fromSecsSinceEpoch(1'700'000'000), QFileDevice::FileModificationTime));
    copy.close();

    const OpenDecisionResult opened = decide(kDocument, {});
    ASSERT_TRUE(opened.status) << opened.message.toStdString();

    const NotificationController::LinkNotification announced = NotificationController::GetNotification2();
    EXPECT_EQ(announced.command, "open");
    EXPECT_EQ(announced.filepath, localCopy());
    EXPECT_EQ(announced.documentid, kDocument);
    // "local edits" is 11 bytes long.
    EXPECT_EQ(announced.fileSize, 11u);
    EXPECT_EQ(announced.operatorName, "JDOE");
    EXPECT_EQ(announced.authorName, "JDOE");
    EXPECT_EQ(announced.modifiedDate, "2023-11-14 22:13:20 +0000");
    // The editor's shell makes its log before it writes the line: the wait is for the line.
    const QByteArray line = localCopy().toUtf8() + '\n';
    CorvaneTest::waitUntil([&] { return contentOf(editorLog()) == line; }, 10s);
    // The log has to equal the one line, so a second opening already recorded would fail here, as
    // would another path.
    EXPECT_EQ(contentOf(editorLog()), line);
    EXPECT_EQ(contentOf(localCopy()), "local edits");
}

// Two entry points have to end alike: the edit click and the decision called with the title
// "Checkout" give the same result and the same notice.
TEST_F(EngineOpenDecision, TheGetDocumentCommandRunsTheDecisionAsACheckout)
{
    for (const bool afterEditClick : {false, true}) {
        SCOPED_TRACE(afterEditClick ? "checkoutDocumentAfterEditClick" : "executeOpenDocumentAction");
        startOver();
        // The very first query fails, so no question comes up and no answers have to be queued.
        failWith("/documents/LIB(!|%21)1234\\.2$", 503);

        const OpenDecisionResult result = CorvaneTest::completesWhileServingEvents(60s, [&] {
            return afterEditClick ? engine.checkoutDocumentAfterEditClick(kDocument)
                                  : engine.executeOpenDocumentAction(kDocument, "Checkout");
        });

        // The whole result is compared at once: status, message and type.
        EXPECT_EQ(result, (OpenDecisionResult{false, "Service unavailable", ResultType::APIError}));
        EXPECT_EQ(lines(newNotifications()), lines({"#1234.v2 | Checkout failed-Service unavailable"}));
    }
}

// A server that names the document so in its record and in its downloads' headers.
TEST_F(EngineOpenDecision, ServerNamesPutEveryFileTheEngineWritesOrOpensInsideTheCheckoutFolder)
{
    // The desktop's application lookup takes the XDG folders of the first home it sees.
    if (!CorvaneTest::inAProcessOfItsOwn())
        return;
    for (const ServerName& c : kEscapingNames) {
        SCOPED_TRACE(c.name + std::string(" / ") + c.extension);
        startOver();
        const QJsonObject named{{"name", c.name}, {"extension", c.extension}};
        answerQueryWith(named, 1);
        // The download header repeats the name from the record, for instance
        // filename="../../x.docx", so both sources of a file name are tried together.
        ASSERT_TRUE(answerWithDisposition(QStringLiteral("attachment; filename=\"%1.%2\"").arg(c.name, c.extension)));

        const OpenDocumentResult checkedOut = engine.checkOutDocument(kDocument);
        ASSERT_TRUE(checkedOut.status) << checkedOut.message.toStdString();
        // The parent has to be exactly the checkout folder. For "a/b", a file placed in a
        // subfolder "a" would fail just as one above the folder would. The slash is added because
        // path() returns none.
        EXPECT_EQ(QFileInfo(checkedOut.filePath).path() + '/', checkoutFolder());

        // Held by the user now: the local copy is opened, or where the engine
        // does not take it for the one it computes, fetched again read-only.
        PersistentController::deleteRecord(kDocument);
        QJsonObject held = named;
        held.insert("is_checked_out", true);
        held.insert("is_in_use", true);
        held.insert("in_use_by", "JDOE");
        // Answered every time, since a read-only fetch queries the document again after the
        // decision's own query.
        answerQueryWith(held, -1);
        // The Yes is there in case the question comes up. If the local copy is opened directly, it
        // stays unused.
        EXPECT_TRUE(decide(kDocument, {kYes}).status);

        // At least one hand-over has to arrive, or the loop below would pass without checking
        // anything.
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !watcher.files().isEmpty(); }, 5s));
        for (const QString& told : watcher.files())
            EXPECT_EQ(QFileInfo(told).path() + '/', checkoutFolder()) << told.toStdString();
        QStringList outside;
        // Searches the whole home folder, hidden files included, for names that carry the document
        // number. Subfolders of the checkout folder count as inside.
        for (QDirIterator files(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();) {
            const QString file = files.next();
            if (QFileInfo(file).fileName().contains("1234") && !file.startsWith(checkoutFolder()))
                outside << file;
        }
        EXPECT_EQ(lines(outside), "");
    }
}

// The user holds this record and has edited the copy, yet answers Yes to reading it only. The
// download takes the copy's place, and the edits have to survive next to it.
TEST_F(EngineOpenDecision, AReadOnlyAnswerOverALocalCopyKeepsTheOldFileInTheBackupFolder)
{
    startOver();
    const QString contract = QStringLiteral("Contract (4800.v1).pdf");
    seed("LIB!4800", {{"checked_out_by", "JDOE"}});
    writeCopy(contract, "local edits");

    EXPECT_TRUE(decide(kDeclared, {kYes}).status);

    EXPECT_EQ(contentOf(checkoutFolder() + contract), "%PDF-1.4 signed contract\n");
    const QStringList backups = entriesOf(checkoutFolder() + "backup").filter(".pdf");
    // Has to be fatal, because first() below needs an entry. The backup's name is not fixed, so
    // the file is found by its extension and judged by its content.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(contentOf(checkoutFolder() + "backup/" + backups.first()), "local edits");
}

}  // namespace
