/*
 * Posts messages from web pages to the shell and checks which of them it acts on: with a new
 * sign-in, a saved file, or not at all. The helpers build the JSON that the fixture's post call
 * passes to a page, and the effects are read back from the test server's requests, the downloads
 * folder, the notifications and the log. Two tests end their posts with a file that must be saved
 * and wait for it, so that what must not have happened is checked only after that. Others expire
 * the session on the server or lead the main frame to another origin.
 */
#include "WebShellFixture.h"

#include "AppDelegate.h"

#include "Platform/Folders.h"
#include "Platform/NotificationCenter.h"
#include "Support/TestFiles.h"

#include <QFile>
#include <QFileInfo>

namespace {

using namespace WebShellFixture;

// Posts from the client's own page; the test for frames and pop-ups writes its "from" out by hand.
QJsonObject posts(const QJsonArray& list)
{
    return {{"from", "page"}, {"posts", list}};
}

// The body is any JSON value, because "message" takes an object and "downloadBlob" a text.
QJsonObject entry(const QString& handler, const QJsonValue& body)
{
    return {{"handler", handler}, {"body", body}};
}

// The body of a "downloadBlob" post: a JSON text, as the web client sends it.
QString blob(const QString& fileName, const QString& path)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"fileName", fileName}, {"path", path}}).toJson());
}

// For example, "first" becomes "data:application/octet-stream;base64,Zmlyc3Q=".
QString dataAddress(const QByteArray& bytes)
{
    return "data:application/octet-stream;base64," + QString::fromLatin1(bytes.toBase64());
}

QString downloads(const QString& name)
{
    return Folders::downloads() + "/" + name;
}

// Sorted, so that the order of the cookies in the header does not matter: "token=A; cvToken=A"
// gives cvToken=A, then token=A.
QStringList sentCookies(const QJsonObject& load)
{
    QStringList sent = WebShellTest::header(load, "Cookie").split("; ");
    sent.sort();
    return sent;
}

// Two "unauthorized" messages in one batch must lead to one sign-in and one ignored message,
// whatever their letter case. A later one, after the client has loaded again, must sign in once
// more, which shows that the guard is released.
TEST_F(WebShellTest, AnUnauthorizedMessageSignsInOnceAndSetsTheClientUpAgainEachTime)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    const QString second = server.issueToken("JDOE");
    // Set before the post, as the sign-in it sets off hands out this token.
    signIn->token = second;

    // Neither a notice of another type nor a saved file holds the guard; the
    // repeat arrives before the new page has loaded.
    post(posts({entry("message", QJsonObject{{"type", "note"}}),
                entry("downloadBlob", blob("first.txt", dataAddress("first"))),
                entry("message", QJsonObject{{"type", "UnAuthorized"}}),
                entry("message", QJsonObject{{"type", "unauthorized"}})}));

    ASSERT_TRUE(waitForClientLoads(2)) << log().toStdString();
    EXPECT_EQ(signIn->calls, 1);
    EXPECT_EQ(log().count("Ignoring multiple notification messages"), 1);
    // Both cookies carry the new token, so none of the old session is left in the request.
    EXPECT_EQ(sentCookies(clientLoads().last()), (QStringList{"cvToken=" + second, "token=" + second}));
    EXPECT_EQ(reports("session").last().queryItemValue("session"), "authenticated");
    EXPECT_TRUE(QFileInfo::exists(downloads("first.txt")));

    const QString third = server.issueToken("JDOE");
    signIn->token = third;
    post(posts({entry("message", QJsonObject{{"type", "unauthorized"}})}));

    ASSERT_TRUE(waitForClientLoads(3)) << log().toStdString();
    EXPECT_EQ(signIn->calls, 2);
    EXPECT_EQ(sentCookies(clientLoads().last()), (QStringList{"cvToken=" + third, "token=" + third}));
    EXPECT_EQ(terminator->requests, 0);
}

// One refresh leads to two loads: the second load finds the session expired, the client asks for a
// sign-in, and the third load has the new token.
TEST_F(WebShellTest, ASessionTheServerEndedIsNoticedByTheClientAtItsNextLoad)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    // Ends the session on the server only; the shell still holds the token and sends it with the
    // refresh.
    ASSERT_TRUE(server.control("POST", "/_test/tokens/expire", {{"access_token", token}}).contains("data"));
    signIn->token = server.issueToken("JDOE");

    // As the "View" menu's refresh entry asks.
    NotificationCenter::defaultCenter().post(AppDelegate::refreshPageNotification, {{"Action", 950}});

    ASSERT_TRUE(waitForClientLoads(3)) << log().toStdString();
    QStringList sessions;
    for (const QUrlQuery& report : reports("session"))
        sessions << report.queryItemValue("session");
    EXPECT_EQ(sessions, (QStringList{"authenticated", "not-authenticated", "authenticated"}));
    EXPECT_EQ(signIn->calls, 1);
}

// Unlike the tests above, this one gives signIn no new token, so the shell is left without a
// session and must not load the client again.
TEST_F(WebShellTest, ASignInThatGivesNoSessionEndsTheProgram)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));

    post(posts({entry("message", QJsonObject{{"type", "unauthorized"}})}));

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return terminator->requests > 0; }, 20s)) << log().toStdString();
    EXPECT_EQ(signIn->calls, 1);
    EXPECT_TRUE(log().contains("**Terminating Corvane Vell app."));
    EXPECT_EQ(clientLoads().size(), 1);
}

// The pages try to post both a file and an "unauthorized" message, and then report what they
// found. The report is awaited first, so the attempts have been made by the time the results are
// checked.
TEST_F(WebShellTest, AFrameOfAnotherOriginAndAPopUpReachNoHandler)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    const QJsonArray attempts{entry("downloadBlob", blob("outside.txt", dataAddress("outside"))),
                              entry("message", QJsonObject{{"type", "unauthorized"}})};

    for (const char* from : {"frame", "popup"}) {
        SCOPED_TRACE(from);
        const std::optional<QUrlQuery> report = reportOf(post({{"from", from}, {"posts", attempts}}));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->queryItemValue("webkit"), "undefined");
        // Neither its own handlers nor, across origins, its parent's.
        EXPECT_EQ(report->queryItemValue("reached"), "");
    }
    // What the client's own page posts after them is taken, and nothing before it.
    post(posts({entry("downloadBlob", blob("inside.txt", dataAddress("inside")))}));
    // This file was posted last, so once it is there, "outside.txt" would have been saved as well
    // had it been taken.
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return QFileInfo::exists(downloads("inside.txt")); }, 20s));
    EXPECT_FALSE(QFileInfo::exists(downloads("outside.txt")));
    EXPECT_EQ(signIn->calls, 0);
}

// The web client may lead the shell's main frame to a page of another
// origin: that page finds neither the shell's handlers nor its web channel, and
// what it posts is taken nowhere. The client's own page has its handlers only.
TEST_F(WebShellTest, APageOfAnotherOriginInTheMainFrameFindsNeitherHandlersNorChannel)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    QWebEnginePage* page = view()->webView()->page();
    // Shows that the handlers are there on the client's page, without which the "undefined"
    // expected below would prove nothing.
    EXPECT_TRUE(holds(page, "typeof window.webkit.messageHandlers.message.postMessage === 'function'"));
    EXPECT_TRUE(holds(page, "typeof window.qt === 'undefined'"));

    // The same main frame goes from one origin to the next, so the second page is reached from the
    // first foreign one.
    for (const QString& origin : {server.frameOrigin(), server.plainOrigin()}) {
        SCOPED_TRACE(origin.toStdString());
        const QString foreign = CorvaneTest::TestServerFixture::foreignPage(origin, QString());
        page->runJavaScript("location.href = " + scriptText(foreign) + ";");
        std::optional<QUrlQuery> seen;
        // Polls the server's requests for the report of exactly this origin; the report of the
        // origin before is still in the list and must not be taken for it.
        ASSERT_TRUE(CorvaneTest::waitUntil(
            [&] {
                for (const QJsonObject& entry : requests())
                    if (entry.value("path").toString() == "/foreign/report" &&
                        QUrlQuery(QUrl(entry.value("target").toString()).query(QUrl::FullyDecoded))
                                .queryItemValue("origin") == origin)
                        seen = QUrlQuery(QUrl(entry.value("target").toString()).query(QUrl::FullyDecoded));
                return seen.has_value();
            },
            20s));
        EXPECT_EQ(seen->queryItemValue("qt"), "undefined");
        EXPECT_EQ(seen->queryItemValue("webkit"), "undefined");
    }
    // The condition is never true, so this waits out the full 500 ms and gives a late request time
    // to show.
    CorvaneTest::waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(terminator->requests, 0) << "the foreign page's cancel was taken";
    EXPECT_EQ(signIn->calls, 0);
}

TEST_F(WebShellTest, APostedFileIsSavedInDownloadsUnderAFreeNameNeverOverAnother)
{
    // Written before the window opens, so the name is already taken when the post arrives.
    CorvaneTest::writeBytes(downloads("notes.txt"), "the user's own notes");
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    // The last bytes are no valid UTF-8, so the file only matches if it is saved as bytes and
    // never turned into text.
    const QByteArray report("%PDF-1.7 report\n\x01\xff");

    // The folders in the first name are dropped, which makes it "Q3 report.pdf"; the second post
    // asks for that same name and gets "Q3 report (1).pdf". The third has percent-encoded data
    // instead of base64.
    post(posts({entry("downloadBlob", blob("exports/2024/Q3 report.pdf", dataAddress(report))),
                              entry("downloadBlob", blob("Q3 report.pdf", dataAddress("second"))),
                              entry("downloadBlob", blob("notes.txt", "data:text/plain,server%20notes"))}));

    // The last of the three files; the checks below rely on the posts being handled in their
    // order.
    ASSERT_TRUE(CorvaneTest::waitUntil([] { return QFileInfo::exists(downloads("notes (1).txt")); }, 20s))
        << log().toStdString();
    EXPECT_EQ(CorvaneTest::readBytes(downloads("Q3 report.pdf")), report);
    EXPECT_EQ(CorvaneTest::readBytes(downloads("Q3 report (1).pdf")), "second");
    EXPECT_EQ(CorvaneTest::readBytes(downloads("notes.txt")), "the user's own notes");
    EXPECT_EQ(CorvaneTest::readBytes(downloads("notes (1).txt")), "server notes");
    EXPECT_EQ(CorvaneTest::modeOf(downloads("Q3 report.pdf")), 0644u);
    // The user learns the names the files were given in place of those asked for.
    QStringList told;
    for (const UserNotification& notice : notifications->delivered())
        told << notice.informativeText;
    // Two notices for three files: the first file got the name it asked for, so nothing is said
    // about it.
    EXPECT_EQ(told, (QStringList{QString::fromUtf8("\u201CQ3 report (1).pdf\u201D: a file named \u201CQ3 report.pdf\u201D "
                                                   "is there already."),
                                 QString::fromUtf8("\u201Cnotes (1).txt\u201D: a file named \u201Cnotes.txt\u201D is "
                                                   "there already.")}));
}

TEST_F(WebShellTest, APostedFileIsTakenOnlyFromTheMessageNeverFromAnAddress)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));

    post(posts({entry("downloadBlob", blob("passwd", "file:///etc/passwd")),
                              entry("downloadBlob", blob("page.html", server.baseUrl() + "/vell/web")),
                              entry("downloadBlob", blob("last.txt", dataAddress("last")))}));

    ASSERT_TRUE(CorvaneTest::waitUntil([] { return QFileInfo::exists(downloads("last.txt")); }, 20s))
        << log().toStdString();
    // Hidden files are listed too, so a leftover under a dotted name would also fail the check.
    EXPECT_EQ(QDir(Folders::downloads()).entryList(QDir::Files | QDir::Hidden), QStringList{"last.txt"});
    EXPECT_TRUE(log().contains("get data: only a data: address is taken, not file:///etc/passwd"))
        << log().toStdString();
    // Fetching the posted "/vell/web" address would show up as a second load.
    EXPECT_EQ(clientLoads().size(), 1);
}

}  // namespace
