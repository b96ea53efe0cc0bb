/*
 * Drives page scripts and mouse clicks in the shell's web view and checks where each address ends
 * up: with a recorded outside program, in the pop-up view, or nowhere. The fixture puts recording
 * commands first on PATH, names one as the browser and registers two as link handlers in the test
 * home, so an address that leaves the shell shows up as a recorded call. Each test opens the
 * window and waits for the first client load before it runs a script, then polls for the expected
 * effect. An effect that must not come cannot be polled for, so those checks follow a fixed wait.
 * The last test uses recording file panels instead, to see which selection a file input asks for.
 */
#include "WebShellFixture.h"

#include "RecordingFilePanels.h"

#include "Support/RecordingCommands.h"
#include "Session/ConfigurationFixtures.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

namespace {

using namespace WebShellFixture;
using CorvaneTest::RecordingCommands;

// The window with stand-ins for the programs that take addresses outside:
// the default browser, a Chromium browser on the search path and the
// desktop's handler of "cvl:" links, each recording what it was given.
class WebShellLinks : public WebShellTest {
protected:
    void SetUp() override
    {
        WebShellTest::SetUp();
        const QString bin = home() + "/bin";
        commands.add(bin + "/default-browser");
        commands.add(bin + "/chromium");
        commands.add(bin + "/cvl-handler");
        commands.add(bin + "/desktop-handler");
        // Saved before the lines below change them, so that TearDown can put the process
        // environment back for the tests that follow.
        m_path = qgetenv("PATH");
        m_desktop = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("PATH", (bin + ":" + m_path).toUtf8());
        qputenv("CORVANE_BROWSER", (bin + "/default-browser").toUtf8());
        // Without a desktop of its own, xdg-open reads the registrations of the home itself.
        qunsetenv("XDG_CURRENT_DESKTOP");
        const QString applications = home() + "/.local/share/applications";
        ASSERT_TRUE(QDir().mkpath(applications));
        ASSERT_TRUE(QDir().mkpath(home() + "/.config"));
        // The %u in Exec is replaced by a single address, which is why the tests expect exactly
        // one argument in the recorded call.
        write(applications + "/corvane-recording-cvl.desktop",
              "[Desktop Entry]\nType=Application\nName=Recording link handler\nMimeType=x-scheme-handler/cvl;\nExec=" +
                  bin.toUtf8() + "/cvl-handler %u\n");
        // What the desktop would start for the other schemes a page may link to.
        QByteArray others;
        // Adds one line per scheme, for "smb" the line
        // "x-scheme-handler/smb=corvane-recording-other.desktop". Without these defaults a link
        // that wrongly got out would start no recorder and go unnoticed.
        for (const char* scheme : kOtherSchemes)
            others += QByteArray("x-scheme-handler/") + scheme + "=corvane-recording-other.desktop\n";
        write(applications + "/corvane-recording-other.desktop",
              "[Desktop Entry]\nType=Application\nName=Recording handler\nMimeType=x-scheme-handler/smb;\nExec=" +
                  bin.toUtf8() + "/desktop-handler %u\n");
        // The extra lines follow directly on the "cvl" one, so that all of them fall under the
        // same [Default Applications] group.
        write(home() + "/.config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/cvl=corvane-recording-cvl.desktop\n" + others);
        // The panels stay shared with the fixture, so a test can read the selections after the
        // shell has asked for them.
        FilePanels::install(panels);
    }

    // Undoes SetUp and leaves the base class for last. The desktop variable is set again only if
    // it had a value: unset and empty read the same through qgetenv, and both end up unset here.
    void TearDown() override
    {
        FilePanels::install(nullptr);
        qputenv("PATH", m_path);
        qunsetenv("CORVANE_BROWSER");
        if (!m_desktop.isEmpty())
            qputenv("XDG_CURRENT_DESKTOP", m_desktop);
        WebShellTest::TearDown();
    }

    static QString home() { return CorvaneTest::currentHome().home(); }

    // A failed open returns from this helper only, and SetUp goes on; the fatal failure it records
    // still keeps the test body from running. The file is flushed and closed when it goes out of
    // scope.
    static void write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Returns before the script has run, so callers have to poll for its effect.
    void run(const QString& script) const { view()->webView()->page()->runJavaScript(script); }

    // Called while the window is already open, so the tests also rely on the shell taking up a
    // changed type without a restart.
    static void setBrowserType(int type)
    {
        ConfigurationFixtures::writeUser(
            {{"Enable Logging", true}, {"Log Level", "3"}, {"Open Gmail In Browser", type}});
    }

    // Clicks the address as a link over the whole page, opened in `target`.
    void click(const QString& address, const QString& target) const
    {
        // Earlier links are removed so that the new one alone covers the page. The outer braces
        // give the script its own block, without which a second run would fail on declaring the
        // constant again. Both values are filled in by one arg call, so a "%2" inside the address
        // would be left as it is.
        run(QString("{ document.querySelectorAll('a').forEach(function (a) { a.remove(); });"
                    " const a = document.createElement('a'); a.href = %1; a.target = '%2';"
                    " a.textContent = 'Link'; a.style = 'position:fixed;left:0;top:0;width:100%;height:100%';"
                    " document.body.appendChild(a); }")
                .arg(scriptText(address), target));
        // The script runs asynchronously: the link has to be in the document, and the page drawn
        // with it, before a click on the centre can land on it.
        ASSERT_TRUE(CorvaneTest::holds(view()->webView()->page(), "document.querySelector('a') !== null"));
        ASSERT_TRUE(CorvaneTest::drawn(view()->webView()->page()));
        // The view hands its input to a child widget, its focus proxy; a click sent to the view
        // itself would not reach the page.
        QWidget* page = view()->webView()->focusProxy();
        QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());
    }

    // Covers the scheme of each address in NoOtherSchemeOfALinkReachesTheDesktop; a scheme added
    // there needs an entry here as well, or its handler would not be recorded.
    static constexpr const char* kOtherSchemes[] = {"smb", "sftp", "ssh", "mailto", "file"};
    RecordingCommands commands{CorvaneTest::currentHome().root() + "/commands.record"};
    std::shared_ptr<RecordingFilePanels> panels = std::make_shared<RecordingFilePanels>();

private:
    QByteArray m_path;
    QByteArray m_desktop;
};

// One window serves all the cases, so each compares with the number of calls before it. A case
// with an opener must add a call and show no pop-up; a case without one must show a pop-up and add
// no call.
TEST_F(WebShellLinks, ANewWindowOfAnOutsideServiceOpensInTheConfiguredBrowserAndAnyOtherAsThePopUp)
{
    struct Case {
        const char* name;
        QString address;
        // In these cases 2 goes with Chromium, and 1 and 3 go with the default browser.
        int browserType;
        // The stand-in that gets the address; none for a pop-up.
        QString opener;
    };
    // The last two cases also have type 2, so the setting alone sends nothing outside: the address
    // must be https and the host must match in full. The third goes outside for the "/o365/" in
    // its query, as its host is no known service.
    const Case cases[] = {
        {"web mail, Chromium configured", "https://mail.google.com/mail/u/0/#inbox", 2, "chromium"},
        {"file storage, the default", "https://drive.google.com/drive/my-drive", 1, "default-browser"},
        {"Office 365 in the query, the default", "https://portal.example/?next=/o365/files", 3, "default-browser"},
        {"web mail over plain http", "http://mail.google.com/mail/u/0", 2, QString()},
        {"a host that only starts like web mail", "https://mail.google.com.example/x", 2, QString()},
    };
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setBrowserType(c.browserType);
        const qsizetype callsBefore = commands.calls().size();

        run("window.open(" + scriptText(c.address) + ");");

        if (c.opener.isEmpty()) {
            ASSERT_TRUE(CorvaneTest::waitUntil([&] { return view()->popupWebView() != nullptr; }, 10s));
            EXPECT_TRUE(view()->closeButton()->isVisible());
            EXPECT_TRUE(view()->webView()->isHidden());
            // Clears the pop-up for the next case too; left open, it would satisfy that case's
            // wait before its own window had come.
            view()->closeCurrentView();
            QTest::qWait(200);
            EXPECT_EQ(commands.calls().size(), callsBefore) << "nothing goes outside";
            continue;
        }
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return commands.calls().size() > callsBefore; }, 10s));
        const RecordingCommands::Call call = commands.calls().last();
        EXPECT_EQ(call.name(), c.opener);
        // The address must arrive whole, as one argument in its encoded form, with query and
        // fragment kept.
        EXPECT_EQ(call.arguments, QStringList{QUrl(c.address).toString(QUrl::FullyEncoded)});
        // Leaves time for a pop-up that wrongly follows the outside call.
        QTest::qWait(200);
        EXPECT_EQ(view()->popupWebView(), nullptr);
        EXPECT_TRUE(view()->webView()->isVisible());
    }
}

// Here the page's own script ends the pop-up, not the shell's button or Escape, and the view must
// return to the same state.
TEST_F(WebShellLinks, APopUpThatClosesItselfGivesTheViewBackToTheClient)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    // The client's path is "/vell/web", so this opens "/vell/web/popup?seq=0" on the same server.
    run("window.open(location.pathname + '/popup?seq=0');");
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return view()->popupWebView() != nullptr; }, 10s));

    view()->popupWebView()->page()->runJavaScript("window.close();");

    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return view()->popupWebView() == nullptr; }, 10s));
    EXPECT_TRUE(view()->webView()->isVisible());
    EXPECT_FALSE(view()->closeButton()->isVisible());
}

// The same pop-up first sends web mail outside, which must leave it alone, and then opens a page
// of the server, which must replace it.
TEST_F(WebShellLinks, AWindowThePopUpOpensIsDecidedAsItsOwnAndTakesItsPlace)
{
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    setBrowserType(2);
    run("window.open(location.pathname + '/popup?seq=0');");
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return view()->popupWebView() != nullptr; }, 10s));
    // Becomes null if the shell deletes the view on replacing it. The wait below therefore asks
    // for a pop-up that is there and also differs from this one; the second condition alone could
    // hold with no pop-up at all.
    const QPointer<QWebEngineView> first = view()->popupWebView();

    // Web mail from the pop-up goes outside, and the pop-up stays.
    first->page()->runJavaScript("window.open('https://mail.google.com/mail/u/0');");
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !commands.argumentsOf("chromium").isEmpty(); }, 10s));
    QTest::qWait(200);
    EXPECT_EQ(view()->popupWebView(), first);

    // A page of the server from the pop-up becomes the pop-up.
    first->page()->runJavaScript("window.open('/vell/web/popup?seq=0');");
    ASSERT_TRUE(CorvaneTest::waitUntil(
        [&] { return view()->popupWebView() != nullptr && view()->popupWebView() != first; }, 10s));
    // The new view can exist before its address is set, so the path is awaited separately.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return view()->popupWebView()->url().path() == "/vell/web/popup"; }, 10s));
    view()->closeCurrentView();
    EXPECT_TRUE(view()->webView()->isVisible());
}

// The two targets take different ways through the web engine, a navigation in place and a request
// for a new window, and both must end at the handler without a pop-up or a change of page.
TEST_F(WebShellLinks, ACvlLinkOfThePageGoesToTheDesktopsHandler)
{
    struct Case {
        const char* name;
        const char* target;
    };
    const Case cases[] = {{"in the page", "_self"}, {"in a new window", "_blank"}};
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is kept across the cases, so the second click has to add to what the first
        // one left.
        const qsizetype before = commands.argumentsOf("cvl-handler").size();
        // A link over the whole page, which the user clicks.
        run(QString("{ document.querySelectorAll('a').forEach(function (a) { a.remove(); });"
                    " const a = document.createElement('a'); a.href = 'cvl:LIB!1234.1'; a.target = '%1';"
                    " a.textContent = 'Report'; a.style = 'position:fixed;left:0;top:0;width:100%;height:100%';"
                    " document.body.appendChild(a); }")
                .arg(c.target));
        ASSERT_TRUE(CorvaneTest::holds(view()->webView()->page(), "document.querySelector('a') !== null"));
        ASSERT_TRUE(CorvaneTest::drawn(view()->webView()->page()));
        QWidget* target = view()->webView()->focusProxy();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());

        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return commands.argumentsOf("cvl-handler").size() > before; }, 10s))
            << log().toStdString();
        EXPECT_EQ(commands.argumentsOf("cvl-handler").last(), QStringList{"cvl:LIB!1234.1"});
        QTest::qWait(200);
        EXPECT_EQ(view()->popupWebView(), nullptr);
        EXPECT_TRUE(view()->webView()->url().path().endsWith("/vell/web")) << "the client stays";
    }
}

// Only web addresses are followed and only "cvl:" links handed to the desktop:
// a click on any other scheme starts none of the desktop's handlers, also where
// the address merely mentions "cvl:" or "/o365/".
TEST_F(WebShellLinks, NoOtherSchemeOfALinkReachesTheDesktop)
{
    // The last address holds both "/o365/" and "cvl:" under the smb scheme, so a decision by mere
    // text search would let it out.
    const QString addresses[] = {"smb://files.example/share/Plan.docx", "sftp://files.example/Plan.docx",
                                 "ssh://files.example", "mailto:someone@example.com", "file:///etc/passwd",
                                 "smb://files.example/o365/cvl:LIB!1.1"};
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    for (const QString& address : addresses) {
        for (const char* target : {"_self", "_blank"}) {
            SCOPED_TRACE((address + " in " + target).toStdString());
            click(address, target);
            // There is nothing to wait for when a click must have no effect, so a handler gets a
            // fixed time to start.
            QTest::qWait(700);
            // Looks at the whole record, so a call that came late from an earlier click fails here
            // too. The message is built only on failure, when there is a first call to name.
            EXPECT_TRUE(commands.calls().isEmpty()) << commands.calls().first().name().toStdString();
            EXPECT_EQ(view()->popupWebView(), nullptr);
            EXPECT_TRUE(view()->webView()->url().path().endsWith("/vell/web")) << "the client stays";
        }
    }
    // Shows that clicks reached the shell and were turned down, and did not simply miss the link.
    EXPECT_TRUE(log().contains("Not followed, the address is no web address")) << log().toStdString();

    // A web address that only mentions the suite's scheme is no link of it.
    click("https://portal.example/?next=cvl:LIB!1.1", "_blank");
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return view()->popupWebView() != nullptr; }, 10s));
    EXPECT_TRUE(commands.argumentsOf("cvl-handler").isEmpty());
}

// The click must open a panel for one folder, several files or one file, depending on the
// attribute the input carries.
TEST_F(WebShellLinks, AFileInputOffersFoldersOnlyWhereItAllowsFolders)
{
    struct Case {
        // Set on the input with an empty value, as in setAttribute('multiple', ''); an empty name
        // leaves a plain file input.
        const char* attributes;
        FilePanels::Selection offered;
    };
    const Case cases[] = {
        {"webkitdirectory", FilePanels::Selection::OneFolder},
        {"multiple", FilePanels::Selection::SeveralFiles},
        {"", FilePanels::Selection::OneFile},
    };
    open();
    ASSERT_TRUE(waitForClientLoads(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Otherwise the selection of the case before would end the wait below at once and be
        // compared with this case.
        panels->selections.clear();
        // An input over the whole page, which the user clicks.
        run(QString("{ document.querySelectorAll('input').forEach(function (i) { i.remove(); });"
                    " const input = document.createElement('input'); input.type = 'file'; %1"
                    " input.style = 'position:fixed;left:0;top:0;width:100%;height:100%;opacity:0.5';"
                    " document.body.appendChild(input); }")
                .arg(QString(c.attributes).isEmpty() ? QString()
                                                     : QString("input.setAttribute('%1', '');").arg(c.attributes)));
        ASSERT_TRUE(CorvaneTest::holds(view()->webView()->page(), "document.querySelector('input') !== null"));
        ASSERT_TRUE(CorvaneTest::drawn(view()->webView()->page()));
        QWidget* target = view()->webView()->focusProxy();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        ASSERT_TRUE(CorvaneTest::waitUntil([&] { return !panels->selections.isEmpty(); }, 10s));
        EXPECT_EQ(panels->selections.first(), c.offered);
    }
}

}  // namespace
