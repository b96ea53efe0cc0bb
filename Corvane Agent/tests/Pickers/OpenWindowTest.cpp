/*
 * Follows a reply of the picker page to its effect on the open window and, where the rules differ,
 * on the upload window. The reply is scripted on the test server before the window is shown,
 * because the page acts on it as soon as it loads. The tests then wait for the window to close or
 * for proof that the reply arrived, and compare the library calls, the files handed to the
 * watcher, the alerts and the count of open windows. The policy test skips the window and runs the
 * opening procedure directly.
 */
#include "PickerFixture.h"

#include "OpenDocumentProcedure.h"
#include "Platform/URLSession.h"
#include "Support/RecordingBrowser.h"

#include <QJsonDocument>

namespace {

using namespace PickerFixture;

// The local name carries the number and the version: LIB!1234.2 is stored with 1234.v2 in it.
const QString kReport = QStringLiteral("Report (1234.v2).docx");
const QString kOpenPolicy = QStringLiteral("Open document | As per admin policies, you cannot access this type of documents.");

class OpenWindow : public PickerWindowsTest {
protected:
    void open() { delegate->showOpenDocumentWindow(&menu); }

    // Null stands both for no window and for a controller of another type.
    ViewController* window() const
    {
        return dynamic_cast<ViewController*>(delegate->openDocumentWindowController());
    }

    // Also true before a window was opened, so a test checks window() first and only then waits
    // for this.
    bool closed() const { return delegate->openDocumentWindowController() == nullptr; }

    void seed(const QString& document, const QJsonObject& state)
    {
        ASSERT_FALSE(server.control("POST", "/_test/documents/" + document, state).contains("error"));
    }
};

TEST_F(OpenWindow, AChosenDocumentIsCheckedOutInTheOrderOfTheTestsAndOpenedThroughTheWatcher)
{
    reply({{"via", "navigate"}, {"query", "action=0&selected=LIB!1234.2"}});
    open();
    ASSERT_NE(window(), nullptr);

    // The window closes only at the end of the chain, so the long limit covers the page load, the
    // queries and the check-out together.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return closed(); }, 60s));
    const QJsonObject request = pickerRequests().first();
    const QUrlQuery query(QUrl(request.value("target").toString()));
    EXPECT_EQ(query.queryItemValue("protocol"), "external");
    EXPECT_EQ(query.queryItemValue("mode"), "open");
    EXPECT_EQ(query.queryItemValue("types"), "document,document_shortcut");
    EXPECT_EQ(query.queryItemValue("actions"), "open");
    // Fully decoded, because the default form may leave some escapes in place and the comparison
    // with the plain constant would fail.
    EXPECT_EQ(query.queryItemValue("typefilters", QUrl::FullyDecoded), ViewController::TypeFilters);
    EXPECT_TRUE(header(request, "Cookie").value_or(QString()).contains("X-Auth-Token=" + token));

    // Checked out? The latest version? Then the check-out, by the access the query gave.
    const QStringList calls = libraryCalls();
    // Only the first four calls are fixed; what follows the check-out is left open.
    EXPECT_EQ(calls.mid(0, 4), (QStringList{"GET documents/LIB!1234.2", "GET documents/LIB!1234.2/versions/latest",
                                            "GET documents/LIB!1234.2", "POST documents/LIB!1234.2/checkout"}))
        << calls.join('\n').toStdString();
    // The watcher's channel took the request at once; its thread has it a moment later.
    CorvaneTest::waitUntil([&] { return !watcher.openedFiles().isEmpty(); }, 5s);
    EXPECT_EQ(watcher.openedFiles(), QStringList{checkoutFolder() + kReport});
    EXPECT_EQ(delegate->OpenMenuItems(), 0);
    EXPECT_TRUE(alerts->shown().isEmpty());
}

// Each road that would open the document in some form, with the
// administrator's policy excluding its type: nothing is asked, fetched or opened.
struct PolicyRoad {
    const char* name;
    QString documentId;
    std::function<void()> arrange;
};

TEST_F(OpenWindow, ATypeThePolicyExcludesOpensOnNoRoad)
{
    // Each road prepares its state on a freshly reset server. An empty step means that the
    // document's initial state, or the older version in the ID, is already the case to test.
    const PolicyRoad roads[] = {
        {"read access", kDocument, [this] { seed("LIB!1234", {{"access", "read"}}); }},
        {"another user's check-out", kDocument, [this] { seed("LIB!1234", {{"checked_out_by", "RROE"}}); }},
        {"an older version", "LIB!1234.1", [] {}},
        {"the user's check-out with its local copy", kDocument,
         [this] {
             seed("LIB!1234", {{"checked_out_by", "JDOE"}});
             ASSERT_TRUE(writeFile(checkoutFolder() + kReport, "local edits"));
         }},
        {"the latest version with full access", kDocument, [] {}},
    };
    // The capital spelling must also exclude the .docx document, so the type is compared without
    // regard to case.
    ConfigurationFixtures::writeUser({{"Ignore Extensions", QVariantList{"DOCX"}}});
    CorvaneRestApiServices facade(URLSession::shared());
    for (const PolicyRoad& road : roads) {
        SCOPED_TRACE(road.name);
        // The order matters: the reset drops the previous road's state, so a new sign-in and empty
        // folders follow, then the road's own state. The recorded requests are deleted last, so
        // that the sign-in and the preparation do not count as library calls.
        server.control("POST", "/_test/reset");
        token = signIn();
        resetFolders();
        road.arrange();
        server.control("DELETE", "/_test/requests");
        // Notices pile up over the roads, so only those after this count are compared.
        const qsizetype noticesBefore = notices().size();
        int stops = 0;
        int dismissals = 0;

        OpenDocumentProcedure procedure(facade, {[&] { ++stops; }, [&] { ++dismissals; }});
        EXPECT_FALSE(procedure.executeAction(road.documentId));

        // One query is allowed, for the document itself. A second call would mean that the
        // procedure went on to the version check, a download or the check-out.
        EXPECT_EQ(libraryCalls(), QStringList{"GET documents/" + road.documentId});
        EXPECT_EQ(notices().mid(noticesBefore), QStringList{kOpenPolicy});
        EXPECT_TRUE(alerts->shown().isEmpty());
        EXPECT_TRUE(watcher.openedFiles().isEmpty());
        // A refusal ends in the dismissal callback, exactly once, and leaves the stop callback
        // alone.
        EXPECT_EQ(dismissals, 1);
        EXPECT_EQ(stops, 0);
    }
}

TEST_F(OpenWindow, AFailedCheckOutQueryLeavesThePickerOpenAndFollowed)
{
    // The pattern accepts the exclamation mark plain or escaped. Its end anchor limits the fault
    // to the document query and spares addresses that go on, such as the one for the latest
    // version.
    ASSERT_TRUE(server.addFault({{"path", "/documents/LIB(!|%21)1234\\.2$"},
                                 {"method", "GET"},
                                 {"status", 503},
                                 {"body", R"({"error":{"code":"E503","message":"Service unavailable"}})"}}));
    reply({{"via", "navigate"}, {"query", "action=0&selected=LIB!1234.2"}});
    open();

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !libraryCalls().isEmpty(); }, 30s));
    // The condition is never true, so the whole 500 ms pass and a window that closes by mistake
    // has time to do so.
    CorvaneTest::waitUntil([] { return false; }, 500ms);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(window()->isObserving());
    EXPECT_TRUE(watcher.openedFiles().isEmpty());
}

// A reply each window takes or leaves: cancels compare by letter case in the
// open window only; an address of another origin is no reply at all.
struct ReplyCase {
    const char* name;
    bool uploadWindow;
    QJsonObject script;
    // The query of the address the page goes to, at the server or at the second origin.
    QString query;
    // Also sets how the test waits: up to 20 s for a window that must close, a full second for one
    // that must stay.
    bool closes;
};

void PrintTo(const ReplyCase& row, std::ostream* out)
{
    *out << row.name;
}

class PickerReplies : public PickerWindowsTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(PickerReplies, CloseOnlyTheWindowsTheyAreFor)
{
    const ReplyCase& c = GetParam();
    const CorvaneTest::RecordingBrowser browser;
    chooseInOpenPanel(userFile("Notes.txt", "notes"));
    reply(c.script);
    // Looked up anew at each call, because the window may be gone by then and a kept pointer would
    // no longer be valid.
    const auto controller = [&] { return pickerWindow(c.uploadWindow); };
    showPicker(c.uploadWindow);
    ASSERT_NE(controller(), nullptr);

    // The picker sends a page of another origin to the browser, where it goes nowhere near the window.
    const bool otherOrigin = c.script.value("origin") == "frame";
    // A window that stays open proves something only once the reply has arrived. A reply on the
    // second origin shows up in the browser's list, one on the server among its requests.
    const auto arrived = [&] {
        if (otherOrigin)
            return !browser.addresses().isEmpty() && browser.addresses().first().endsWith("?" + c.query);
        for (const QJsonObject& entry : requests())
            if (entry.value("target").toString().endsWith("?" + c.query))
                return true;
        return false;
    };
    ASSERT_TRUE(CorvaneTest::waitUntil(arrived, 30s));
    CorvaneTest::waitUntil([&] { return controller() == nullptr; }, c.closes ? 20s : 1s);

    EXPECT_EQ(controller() == nullptr, c.closes);
    EXPECT_EQ(delegate->OpenMenuItems(), c.closes ? 0 : 1);
    EXPECT_TRUE(libraryCalls().isEmpty()) << libraryCalls().join('\n').toStdString();
    EXPECT_TRUE(watcher.openedFiles().isEmpty());
    // The second origin must have seen no request at all, so the picker did not load the page
    // before passing it on.
    EXPECT_TRUE(requestsTo(server.frameOrigin()).isEmpty());
}

QJsonObject navigate(const QString& query, bool otherOrigin = false)
{
    // Without the origin key the page goes to the server itself, and the test's comparison with
    // frame is false.
    QJsonObject script{{"via", "navigate"}, {"query", query}};
    if (otherOrigin)
        script.insert("origin", "frame");
    return script;
}

// The query is compared as sent, escapes included. The value %20cancel%0A decodes to cancel with a
// blank before it and a line break after it, and still closes the open window, so the action is
// trimmed first. Cancel with a capital closes only the upload window.
INSTANTIATE_TEST_SUITE_P(
    Actions, PickerReplies,
    testing::Values(
        ReplyCase{"UploadCapitalCancel", true, navigate("action=Cancel"), "action=Cancel", true},
        ReplyCase{"OpenCapitalCancel", false, navigate("action=Cancel"), "action=Cancel", false},
        ReplyCase{"UploadCancel", true, navigate("action=cancel"), "action=cancel", true},
        ReplyCase{"OpenCancel", false, navigate("action=%20cancel%0A"), "action=%20cancel%0A", true},
        ReplyCase{"OpenActionOpen", false, navigate("action=open&selected=LIB!1234.2"),
                  "action=open&selected=LIB!1234.2", false},
        ReplyCase{"OpenWithoutSelection", false, navigate("action=0"), "action=0", false},
        ReplyCase{"UploadFromAnotherOrigin", true, navigate("action=0&selected=LIB!77", true),
                  "action=0&selected=LIB!77", false},
        ReplyCase{"OpenFromAnotherOrigin", false, navigate("action=0&selected=LIB!1234.2", true),
                  "action=0&selected=LIB!1234.2", false},
        ReplyCase{"OpenCancelFromAnotherOrigin", false, navigate("action=cancel", true), "action=cancel", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A page of another origin in a picker would send it to the server's result
// address of its choice, the window acting on it (a document opened, a file
// uploaded, the window ended): the picker shows no such page, the user's
// browser does.
struct ForeignPageCase {
    const char* name;
    bool uploadWindow;
    // A pointer to the method, not the address itself: the row exists apart from any fixture, and
    // the test calls the method on its own running server.
    QString (CorvaneTest::TestServerFixture::*origin)() const;
    QString resultQuery;
};

void PrintTo(const ForeignPageCase& row, std::ostream* out)
{
    *out << row.name;
}

class PickerForeignPage : public PickerWindowsTest, public testing::WithParamInterface<ForeignPageCase> {};

TEST_P(PickerForeignPage, OpensInTheBrowserAndTheWindowDoesNothing)
{
    const ForeignPageCase& c = GetParam();
    const CorvaneTest::RecordingBrowser browser;
    chooseInOpenPanel(userFile("Notes.txt", "notes"));
    // The address that the foreign page would go on to. It lies on the real server, so following
    // it would look like a genuine reply.
    const QString result = server.baseUrl() + "/dialogs/file-picker/index.html?" + c.resultQuery;
    const QString foreign = CorvaneTest::TestServerFixture::foreignPage((server.*c.origin)(), result);
    reply({{"via", "navigate"}, {"to", foreign}});
    const auto controller = [&] { return pickerWindow(c.uploadWindow); };
    showPicker(c.uploadWindow);
    ASSERT_NE(controller(), nullptr);

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !browser.addresses().isEmpty(); }, 30s));
    EXPECT_EQ(browser.addresses(), QStringList{browser.asGiven(foreign)});
    // Uses up the full second if the window stays, as it should, and gives a late closing the
    // chance to show.
    CorvaneTest::waitUntil([&] { return controller() == nullptr; }, 1s);
    ASSERT_NE(controller(), nullptr);
    EXPECT_EQ(delegate->OpenMenuItems(), 1);
    // The onward address was not requested either, so the foreign page did not run inside the
    // picker.
    EXPECT_FALSE(resultLoaded(c.resultQuery));
    EXPECT_TRUE(libraryCalls().isEmpty()) << libraryCalls().join('\n').toStdString();
    EXPECT_TRUE(watcher.openedFiles().isEmpty());
    EXPECT_TRUE(alerts->shown().isEmpty());
}

// Both windows are tried with both kinds of foreign origin, since plain HTTP counts as another
// origin just as the second server address does.
INSTANTIATE_TEST_SUITE_P(
    Pages, PickerForeignPage,
    testing::Values(ForeignPageCase{"OpenFromTheSecondOrigin", false, &CorvaneTest::TestServerFixture::frameOrigin,
                                    "action=0&selected=LIB!1234.2"},
                    ForeignPageCase{"OpenCancelFromPlainHttp", false, &CorvaneTest::TestServerFixture::plainOrigin,
                                    "action=cancel"},
                    ForeignPageCase{"UploadFromTheSecondOrigin", true, &CorvaneTest::TestServerFixture::frameOrigin,
                                    "action=0&selected=LIB!77"},
                    ForeignPageCase{"UploadFromPlainHttp", true, &CorvaneTest::TestServerFixture::plainOrigin,
                                    "action=0&selected=LIB!77"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
