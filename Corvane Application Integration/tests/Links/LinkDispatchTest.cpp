/*
 * Sends cvl links through processLink() and compares the outcome with what the test server, the
 * alert presenter, the notices and the recording programs saw. A link passes several gates in
 * turn: its form, the shape and number of its ids, and a question to the user where another
 * server, several documents or a check-in is involved; after that its verb picks the action. A
 * link stopped at a gate must leave no request behind. Tests that loop call startOver() first and
 * queue the alert's answer after it, because startOver() installs a new presenter.
 */
#include "LinkDispatchFixture.h"

#include "Automation/AutomationFiles.h"
#include "Links/CVLHandler.h"
#include "Session/ConfigurationFixtures.h"
#include "Support/LogCapture.h"
#include "Support/TestFiles.h"

#include "Launch/LaunchArguments.h"
#include "Launch/LaunchContext.h"
#include "Messaging/NotificationController.h"
#include "Platform/Folders.h"
#include "Session/Global.h"
#include "Session/PrintStandIns.h"

#include <QRegularExpression>

using namespace LinkDispatchFixture;

namespace {

// One string per list makes a failed comparison readable; an empty list gives "".
std::string lines(const QStringList& list)
{
    return list.join('\n').toStdString();
}

const QString kNotALinkNotice = "Open document | " + kNotALink;
// Picks out the notices that report a failure, so that cases need not list what a successful
// action announces.
const QRegularExpression kFailureNotice("Unable to|not a Corvane link|more than 100");

// One link and all that it should lead to. The verb is the one the result reports, which is filled
// in even where the action was refused.
struct LinkCase {
    const char* name;
    // "<server>" stands for the test server's name.
    QString link;
    bool status;
    QString verb;
    // An empty list promises more than no check-out: expectCase() then also demands that the link
    // caused no request.
    QStringList checkedOut;
    QStringList notices;
};

class LinkDispatch : public LinkDispatchTest {
protected:
    // Takes a copy, as replace() changes the string it is called on. A text without the
    // placeholder comes back as it was.
    QString withServer(QString link) const { return link.replace("<server>", server.serverName()); }

    // Covers links that run or fail without a question, so it ends by demanding that no alert was
    // shown. Tests that expect a question make their own checks.
    void expectCase(const LinkCase& c)
    {
        SCOPED_TRACE(c.name);
        // Clears the check-outs, requests and notices of the case before, which would otherwise be
        // counted for this one.
        startOver();

        const Common::CVLResult result = processLink(withServer(c.link));

        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.verb, c.verb);
        EXPECT_EQ(lines(checkedOutIds()), lines(c.checkedOut));
        if (c.checkedOut.isEmpty()) {
            EXPECT_EQ(lines(linkRequests()), "");
        }
        EXPECT_EQ(lines(newNotices().filter(kFailureNotice)), lines(c.notices));
        EXPECT_TRUE(alerts->shown().isEmpty());
    }
};

const QString kOpenLink = "cvl://dms=<server>&&lib=LIB&&num=1234&&ver=2&&verb=" + kOpenVerb;
const QString kOpenNotice = "Open document | " + kUnableToOpen;

// Keeps the number at 1234, so library and version are the two parts that can spoil the id.
QString openWith(const QString& library, const QString& version)
{
    return "cvl://dms=<server>&&lib=" + library + "&&num=1234&&ver=" + version + "&&verb=" + kOpenVerb;
}

}  // namespace

TEST_F(LinkDispatch, RealLinksReachTheServerOnlyWithWellFormedIds)
{
    const QStringList opened{"LIB!1234.2"};
    // "verb=a=b=c" does not split into one key and one value, so the token is dropped and the link
    // opens as if it had no verb. The tail "?_=1525236635165" is cut off before the verb is
    // compared, and the result reports the verb without it. Scheme and verb are compared with
    // letter case: a scheme in capitals gives the notice, while an unknown verb ends without one.
    const LinkCase cases[] = {
        {"open with the verb", kOpenLink, true, kOpenVerb, opened, {}},
        {"open without a verb", "cvl://dms=<server>&&lib=LIB&&num=1234&&ver=2", true, "", opened, {}},
        {"open with a number tail", kOpenLink + "?_=1525236635165", true, kOpenVerb, opened, {}},
        {"a token with three equals signs is skipped", "cvl://dms=<server>&&lib=LIB&&num=1234&&ver=2&&verb=a=b=c",
         true, "", opened, {}},
        {"a scheme in capitals is no link", "CVL://dms=<server>&&lib=LIB&&num=1234&&ver=2", false, "", {},
         {kNotALinkNotice}},
        {"the mail's web link is no link", "https://<server>/vell/link/d/LIB!1234.2", false, "", {},
         {kNotALinkNotice}},
        {"a verb in other letter case does nothing",
         "cvl://dms=<server>&&lib=LIB&&num=1234&&ver=2&&verb=corvane.cvcommands.wshellfileopencmd", false,
         "corvane.cvcommands.wshellfileopencmd", {}, {}},
        {"check-out of one docid without a server",
         "cvl://docid=LIB!4711.1&&verb=Corvane.cvCommands.WFileCheckoutCmd", true,
         "Corvane.cvCommands.WFileCheckoutCmd", {"LIB!4711.1"}, {}},
        {"check-out without an id", "cvl://dms=<server>&&verb=Corvane.cvCommands.WFileCheckoutCmd", false,
         "Corvane.cvCommands.WFileCheckoutCmd", {}, {"Checkout | Unable to check out the document."}},
    };
    for (const LinkCase& c : cases)
        expectCase(c);
}

TEST_F(LinkDispatch, IdsOfAnotherShapeAreNoLinkOfOurs)
{
    // Each pair breaks the id in its own way. An empty version would give "LIB!1234." and "2.1"
    // would give "LIB!1234.2.1". U+0662 is a digit in Unicode but not one of 0 to 9, so a check
    // built on QChar::isDigit() would let it through. The number of 19 digits still fits a signed
    // 64-bit integer, so a successful conversion is no proof of a good version. "L!B" would put a
    // second "!" into the id.
    const struct {
        const char* library;
        const char* version;
    } values[] = {{"LIB", ""},    {"LIB", "latest"},  {"LIB", "-1"},   {"LIB", "2.1"},
                  {"LIB", " 2"},  {"LIB", "\u0662"},  {"LIB", "1234567890123456789"},
                  {"../x", "2"},  {"L!B", "2"}};
    for (const auto& value : values) {
        const QString name = QStringLiteral("library \"%1\", version \"%2\"").arg(value.library, value.version);
        // LinkCase holds a bare pointer to its name, so the string behind it has to live until
        // expectCase() returns.
        const std::string trace = name.toStdString();
        expectCase({trace.c_str(), openWith(value.library, value.version), false, kOpenVerb, {}, {kNotALinkNotice}});
    }
}

TEST_F(LinkDispatch, ALinkFileIdIsCheckedBeforeItIsOpened)
{
    // With true as the second argument the text is a bare document id from a link file, not a cvl
    // link. It goes through the same shape check, and its letter stops it before any request.
    EXPECT_EQ(processLink("LIB!12a4.2", true), (Common::CVLResult{false, {}, ResultType::None, kNotALink}));
    EXPECT_TRUE(linkRequests().isEmpty());
    EXPECT_EQ(lines(newNotices()), lines({kNotALinkNotice}));

    // No startOver() is needed in between, as the refused id left no request that could be counted
    // here.
    const Common::CVLResult opened = processLink("LIB!1234.2", true);
    EXPECT_TRUE(opened.status);
    EXPECT_TRUE(opened.verb.isEmpty());
    EXPECT_EQ(lines(checkedOutIds()), lines({"LIB!1234.2"}));
}

TEST_F(LinkDispatch, AForeignServerIsActedOnOnlyAfterTheUserAgrees)
{
    const QString foreign = "cvl://dms=dms.example.test&&lib=LIB&&num=1234&&ver=2&&verb=" + kOpenVerb;
    // Closing the alert counts as Cancel. The result of the Continue row stays empty because it is
    // not compared; that branch looks at the status alone.
    const struct {
        const char* name;
        long long answer;
        Common::CVLResult result;
        QStringList checkedOut;
    } answers[] = {
        {"Cancel", AlertPresenter::SecondButtonResponse, {false, kOpenVerb, ResultType::Return, {}}, {}},
        {"closed", AlertAnswer::NoResponse, {false, kOpenVerb, ResultType::Return, {}}, {}},
        {"Continue", AlertPresenter::FirstButtonResponse, {}, {"LIB!1234.2"}},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        startOver();
        // Has to be queued before the link runs, since the question is asked and answered inside
        // processLink().
        alerts->answerWith({a.answer, std::nullopt});

        const Common::CVLResult result = processLink(foreign);

        ASSERT_EQ(alerts->shown().size(), 1);
        EXPECT_EQ(alerts->shown()[0].buttons, (QStringList{"Continue", "Cancel"}));
        EXPECT_TRUE(alerts->shown()[0].informativeText.contains("dms.example.test"));
        // The check-out after Continue is recorded by the test server: agreeing sends the request
        // to the configured server, not to the one the link names.
        EXPECT_EQ(lines(checkedOutIds()), lines(a.checkedOut));
        if (a.checkedOut.isEmpty()) {
            // A refusal is told apart from a failure by ResultType::Return with an empty message,
            // and it gives no notice text to show.
            EXPECT_EQ(result, a.result);
            EXPECT_TRUE(linkRequests().isEmpty());
        } else {
            EXPECT_TRUE(result.status);
        }
    }
}

namespace {

const QString kCheckOutVerb = QStringLiteral("Corvane.cvCommands.WFileCheckoutCmd");
const QString kCheckInVerb = QStringLiteral("Corvane.cvCommands.WFileCheckinCmd");
const QStringList kBoth{"LIB!1234.2", "LIB!4711.1"};

// Every token begins with its separator, so the result can only follow another token: docids(2) is
// "&&docid=LIB!1.1&&docid=LIB!2.1".
QString docids(int count)
{
    QString tokens;
    for (int index = 1; index <= count; ++index)
        tokens += "&&docid=LIB!" + QString::number(index) + ".1";
    return tokens;
}

}  // namespace

TEST_F(LinkDispatch, ALinkOnSeveralDocumentsActsOnlyAfterOneQuestion)
{
    const QString tokens = "docid=LIB!1234.2&&docid=LIB!4711.1&&verb=" + kCheckOutVerb;
    // Shared by Cancel and by closing the alert; the verb is kept although nothing was done.
    const Common::CVLResult refused{false, kCheckOutVerb, ResultType::Return, {}};
    const struct {
        const char* name;
        // Empty for a link that names no server.
        QString dms;
        long long answer;
        QStringList checkedOut;
    } cases[] = {
        {"Continue", "<server>", AlertPresenter::FirstButtonResponse, kBoth},
        {"Cancel", "<server>", AlertPresenter::SecondButtonResponse, {}},
        {"closed", "<server>", AlertAnswer::NoResponse, {}},
        {"no server named", "", AlertPresenter::FirstButtonResponse, kBoth},
        // One question for both: the other server and the documents.
        {"another server", "dms.example.test", AlertPresenter::FirstButtonResponse, kBoth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        alerts->answerWith({c.answer, std::nullopt});

        // A link without a server leaves the dms token out altogether instead of giving it an
        // empty value.
        const QString link = c.dms.isEmpty() ? "cvl://" + tokens : "cvl://dms=" + withServer(c.dms) + "&&" + tokens;
        const Common::CVLResult result = processLink(link);

        // Stays at one even for another server with two documents, where two reasons to ask come
        // together.
        ASSERT_EQ(alerts->shown().size(), 1);
        EXPECT_EQ(alerts->shown()[0].buttons, (QStringList{"Continue", "Cancel"}));
        const QString question = alerts->shown()[0].informativeText;
        // The question names the configured server, where the documents will be checked out, also
        // when the link names another.
        EXPECT_TRUE(question.contains("check out the documents LIB!1234.2 and LIB!4711.1 on the server \"" +
                                      Global::ServerName() + "\""))
            << question.toStdString();
        // The other server's name has to appear in its own case and in no other, so the user
        // learns that the link pointed elsewhere.
        EXPECT_EQ(question.contains("dms.example.test"), c.dms == "dms.example.test");
        EXPECT_EQ(lines(checkedOutIds()), lines(c.checkedOut));
        if (c.checkedOut.isEmpty()) {
            EXPECT_EQ(result, refused);
            EXPECT_TRUE(linkRequests().isEmpty());
        }
    }
}

TEST_F(LinkDispatch, ACheckInLinkSendsTheEditAndGivesUpTheLockOnlyAfterTheUserAgrees)
{
    // Makes the accepted check-in add a version instead of replacing one, which is why the edit is
    // looked for as version 3 at the end. It is handed over with the session before the first link
    // runs.
    Global::setCheckInOptionsType(CheckInOptions::NewVersion);
    Global::handOverSession();
    // Ends in "verb=", so the same document serves for the check-out and both check-ins.
    const QString document = "cvl://dms=" + server.serverName() + "&&lib=LIB&&num=1234&&ver=2&&verb=";
    // Gives the test its starting point: a lock held by JDOE and a local copy to edit. Without
    // them a check-in would have nothing to send.
    ASSERT_TRUE(processLink(document + kCheckOutVerb).status);
    ASSERT_TRUE(alerts->shown().isEmpty()) << "one check-out is silent";
    // The name of a local copy is built from title, number and version. checkoutFolder() brings
    // its own closing slash, so none is added.
    const QString localCopy = checkoutFolder() + "Report (1234.v2).docx";
    ASSERT_TRUE(writeFile(localCopy, "Report still being edited\n"));

    // The refusal comes first, while there is still a lock and an edit to lose.
    alerts->answerWith({AlertPresenter::SecondButtonResponse, std::nullopt});
    EXPECT_EQ(processLink(document + kCheckInVerb), (Common::CVLResult{false, kCheckInVerb, ResultType::Return, {}}));
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown()[0].informativeText,
              "This link asks to check in the document LIB!1234.2 on the server \"" + Global::ServerName() +
                  "\". Continue?");
    // After Cancel all three sides must be as before: no new version on the server, the lock still
    // held and the edit still in the local file.
    EXPECT_EQ(serverState("LIB!1234").value("versions").toArray().size(), 2);
    EXPECT_EQ(serverState("LIB!1234").value("checked_out_by").toString(), "JDOE");
    EXPECT_EQ(contentOf(localCopy), "Report still being edited\n");

    // Queued on the same presenter, as startOver() is not called in between; the count of alerts
    // below therefore includes the first question.
    alerts->answerWith({AlertPresenter::FirstButtonResponse, std::nullopt});
    EXPECT_TRUE(processLink(document + kCheckInVerb).status);
    EXPECT_EQ(alerts->shown().size(), 2);
    // The server now has the edited text as a third version, and the lock is gone.
    EXPECT_EQ(serverContent("LIB!1234", 3), "Report still being edited\n");
    EXPECT_TRUE(serverState("LIB!1234").value("checked_out_by").toString().isEmpty());
}

TEST_F(LinkDispatch, ALinkNamingMoreThan100DocumentsIsRefusedUnasked)
{
    const QString tooMany = QStringLiteral("The link names more than 100 documents. A link may name at most 100.");

    // 101 is the first number over the limit. The documents need not exist on the server, because
    // the link is refused before anything is looked up.
    const Common::CVLResult result =
        processLink("cvl://dms=" + server.serverName() + docids(101) + "&&verb=" + kCheckOutVerb);

    // ResultType::None with a message marks a refusal by the program itself, unlike the Return of
    // a user who said no.
    EXPECT_EQ(result, (Common::CVLResult{false, kCheckOutVerb, ResultType::None, tooMany}));
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_EQ(lines(newNotices()), lines({"Open document | " + tooMany}));
    EXPECT_TRUE(linkRequests().isEmpty());
}

TEST_F(LinkDispatch, AnAutomationRunActsOnItsLinkUnasked)
{
    // Has to be written before the link runs. The link is of the kind that asks one question
    // elsewhere, so the missing alert comes from the automation mark alone.
    AutomationFiles::writeXml(AutomationFiles::inputPath(), QVariantMap{{"isAutomation", "YES"}});

    const Common::CVLResult result = processLink("cvl://dms=" + server.serverName() +
                                                 "&&docid=LIB!1234.2&&docid=LIB!4711.1&&verb=" + kCheckOutVerb);

    EXPECT_TRUE(result.status);
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_EQ(lines(checkedOutIds()), lines(kBoth));
}

TEST_F(LinkDispatch, TheConfiguredServerInAnyWrittenFormIsActedOnWithoutAPrompt)
{
    for (const QString& dms : {"http://" + server.serverName(), "https://" + server.serverName() + "/"}) {
        SCOPED_TRACE(dms.toStdString());
        startOver();

        const Common::CVLResult result = processLink("cvl://dms=" + dms + "&&lib=LIB&&num=1234&&ver=2");

        EXPECT_TRUE(result.status);
        EXPECT_TRUE(alerts->shown().isEmpty());
        // The test server speaks HTTPS only.
        EXPECT_EQ(lines(checkedOutIds()), lines({"LIB!1234.2"}));
    }

    startOver();
    // The port is part of the name, so the same host without it counts as another server. No
    // answer is queued, and the link ends as refused after one question.
    const Common::CVLResult withoutPort = processLink("cvl://dms=127.0.0.1&&lib=LIB&&num=1234&&ver=2");
    EXPECT_EQ(withoutPort, (Common::CVLResult{false, "", ResultType::Return, {}}));
    EXPECT_EQ(alerts->shown().size(), 1);
    EXPECT_TRUE(linkRequests().isEmpty());
}

// Whatever a link holds, its log stays a few hundred short lines, each one the
// program's own.
TEST_F(LinkDispatch, ALinksLogStaysShortWhateverTheLinkHolds)
{
    const QString head = "cvl://dms=" + server.serverName() + "&&lib=LIB&&num=1234&&ver=2";
    // A single token of a MiB: the log must state the link's length instead of its text.
    const QString huge = head + "&&suffix=" + QString(1024 * 1024, u'x');
    QString separators = QStringLiteral("cvl://");
    // Starts at 6 characters and grows by 2 until one more pair would pass the maximum. The link
    // thus stays within the permitted length, and its many tokens have to be cut short by the log
    // itself.
    while (separators.size() + 2 <= CVLHandler::MaximumLinkLength)
        separators += QStringLiteral("&&");
    // The last link carries a line break followed by something that looks like a log entry. Its
    // expected text is empty, which every log contains, so the check on the start of each line is
    // the one that decides this case.
    const struct {
        const char* name;
        QString link;
        QString shownLength;
    } cases[] = {
        {"a link of a MiB", huge, QStringLiteral("(%1 characters)").arg(huge.size())},
        {"64 KiB of separators", separators, QStringLiteral("more tokens not logged")},
        {"line breaks", head + "\r\n[Jan 1, 2025 at 1:00:00 AM]: <ERROR> <cvAI:CVL> forged\n&&suffix=x", {}},
    };
    const QString logs = CorvaneTest::currentHome().root() + "/link-logs";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        ConfigurationFixtures::writeUser({{"Enable Logging", true}, {"Log Level", "3"}});
        // Comes after startOver(), so that neither the files of the case before nor the lines of
        // the new sign-in are counted.
        QDir(logs).removeRecursively();
        CorvaneTest::logEverythingTo(logs);

        processLink(c.link);

        QByteArray logged;
        for (const QString& file : QDir(logs).entryList({"*.log"}, QDir::Files))
            logged += CorvaneTest::readBytes(logs + "/" + file);
        // Trimmed first, because the last line break would otherwise yield an empty line that
        // fails the check for "[".
        const QList<QByteArray> lines = logged.trimmed().split('\n');
        // 64 KiB of separators hold about 32,000 pairs; one line for each would go far beyond this
        // bound.
        EXPECT_LT(lines.size(), 400);
        EXPECT_LT(logged.size(), 128 * 1024);
        // A line that starts without "[" is a piece of the link that broke out of its entry, and
        // one with the date from the link is the forged entry standing on its own.
        for (const QByteArray& line : lines)
            ASSERT_TRUE(line.startsWith("[") && !line.startsWith("[Jan 1, 2025 at 1:00:00 AM]"))
                << line.left(200).toStdString();
        EXPECT_TRUE(logged.contains(c.shownLength.toUtf8()));
    }
}

TEST_F(LinkDispatch, EndToEndALaunchLinkChecksOutAndHandsTheFileToTheWatcher)
{
    const QString link = "cvl://dms=" + server.serverName() + "&&lib=LIB&&num=1234&&ver=2&&verb=" + kOpenVerb;
    // Takes the link the way a started program gets it, as the argument after the program's name,
    // and reads it back unchanged before it is processed.
    LaunchContext::setLaunchArguments(LaunchArguments::fromProcessArguments({"corvane-integration", link}));
    ASSERT_EQ(LaunchContext::openURL(), link);

    const Common::CVLResult result = processLink(LaunchContext::openURL());

    EXPECT_TRUE(result.status) << result.message.toStdString();
    // From here on each trace of one opening is checked: the lock on the server, the file, its
    // hidden .prf companion, the stored record, the watcher's start and the notification.
    EXPECT_EQ(serverState("LIB!1234").value("checked_out_by").toString(), "JDOE");
    const QString file = checkoutFolder() + "Report (1234.v2).docx";
    // contentOf() gives an optional, so a missing file is not mistaken for an empty one.
    EXPECT_EQ(contentOf(file), std::optional(serverContent("LIB!1234", 2)));
    EXPECT_TRUE(QFileInfo::exists(checkoutFolder() + ".Report (1234.v2).prf"));
    // startOver() deleted the record of this document, so a value found here was written by this
    // link.
    EXPECT_FALSE(PersistentController::GetState("LIB!1234.2", PersistentAttribute::lastaction).toString().isEmpty());
    // The watcher runs as a process of its own and may start after processLink() has returned.
    ASSERT_TRUE(CorvaneTest::waitUntil([&] { return watcher->wasStarted(); }, 10s));
    ASSERT_EQ(watcher->arguments().size(), 1);
    // The path has spaces and brackets and may be percent-encoded in the argument, so it is
    // decoded before the comparison.
    EXPECT_TRUE(QUrl::fromPercentEncoding(watcher->arguments()[0].toUtf8()).contains(file));
    EXPECT_EQ(NotificationController::GetNotification2().filepath, file);
}

namespace {

// Where an action hands its files over, and how to read them back.
enum class StandIn { Mail, Response, Print };

// One verb, without its "Corvane.cvCommands." prefix, the ids it is given and what should arrive
// at the program that takes over.
struct ActionCase {
    const char* verb;
    // The id tokens of the link.
    QString ids;
    StandIn standIn;
    // A piece of each file the stand-in got, in order; "<server>" stands for the configured server's name.
    QByteArrayList handedOver;
};

// The actions of the mail, reply and print verbs, with Apple Mail as the
// user's mail client and stand-ins for its scripts and for "lp".
class LinkDispatchActions : public LinkDispatch {
protected:
    void SetUp() override
    {
        LinkDispatch::SetUp();
        // The recording programs are placed in this folder under the names of the real scripts, so
        // it has to exist before the first of them is made.
        QDir().mkpath(Folders::scriptFolder());
    }

    // Replaces startOver() for these tests. The order matters: startOver() signs in anew, so the
    // mail client is set after it and then handed over with the session.
    void startOverWithMailClient()
    {
        startOver();
        // The session check reloads the shared credentials, mail client included.
        Global::setDefaultMailClient(MailClient::AppleMail);
        Global::handOverSession();
        mail = std::make_unique<CorvaneTest::RecordingProgram>(Folders::scriptFolder() + "/.Mail.scpt");
        response = std::make_unique<CorvaneTest::RecordingProgram>(
            Folders::scriptFolder() + "/AppleMailResponseOptions.scpt", 0, "true");
        // Records left by the case before would be read as calls of this one, so they are removed
        // for all three programs, print included.
        QFile::remove(mail->path() + ".record");
        QFile::remove(response->path() + ".record");
        QDir toolFolder(toolsPath());
        // The pattern asks for a dot after "lp", so it matches the records and leaves the program
        // "lp" itself in place.
        for (const QString& record : toolFolder.entryList({"lp.*"}, QDir::Files))
            toolFolder.remove(record);
        tools.installPrint();
    }

    // Static because the initializer of the tools member calls it while the fixture is still being
    // constructed, before SetUp().
    static QString toolsPath() { return CorvaneTest::currentHome().root() + "/tools"; }

    // The contents of the files the stand-in was given.
    QList<QByteArray> handedOver(StandIn standIn) const
    {
        QList<QByteArray> contents;
        if (standIn == StandIn::Print) {
            // For print jobs the content was kept with the call, so no file has to be read
            // afterwards.
            for (const CorvaneTest::PrintStandIns::PrintCall& call : tools.printCalls())
                contents << call.content;
            return contents;
        }
        // The composition script gets the insert flag, user, subject, mail action and count before the files.
        const QStringList files = standIn == StandIn::Mail ? mail->arguments().mid(5) : response->arguments().mid(0, 1);
        for (const QString& file : files)
            contents << contentOf(file).value_or(QByteArray());
        return contents;
    }

    void expectHandedOver(StandIn standIn, const QByteArrayList& pieces) const
    {
        const QList<QByteArray> contents = handedOver(standIn);
        // Must hold before the loop, which uses the same index for both lists. It leaves this
        // function alone, not the test that called it.
        ASSERT_EQ(contents.size(), pieces.size());
        for (qsizetype index = 0; index < pieces.size(); ++index) {
            // Works on a copy, since the expected pieces are constant. The name is filled in here
            // because it is known only once a session exists.
            const QByteArray piece = QByteArray(pieces[index]).replace("<server>", Global::ServerName().toUtf8());
            EXPECT_TRUE(contents[index].contains(piece)) << contents[index].toStdString();
        }
    }

    CorvaneTest::PrintStandIns tools{toolsPath()};
    std::unique_ptr<CorvaneTest::RecordingProgram> mail;
    std::unique_ptr<CorvaneTest::RecordingProgram> response;
};

}  // namespace

TEST_F(LinkDispatchActions, EachMailAndPrintVerbReachesItsActionWithTheLinksIds)
{
    // Contents are taken from the server before the loop and searched for in what each action
    // handed over.
    const QByteArray report = serverContent("LIB!1234", 2);
    const QByteArray contract = serverContent("LIB!4800", 1);
    const QByteArray message = serverContent("LIB!5001", 1);
    const QByteArray linkFile = "!session:<server>:!database:LIB:!document:1234,2:";
    // The first case names document 4800 by docid and 1234 by number, and the contract of 4800 is
    // what gets printed. WSendCopyAndLinkCmd hands over two files, the link file before the copy.
    // The reply, forward and read-only verbs all give the message to the response script.
    const ActionCase cases[] = {
        // The docid list wins over library and number.
        {"WShellFilePrintCmd", "docid=LIB!4800.1&&lib=LIB&&num=1234&&ver=2", StandIn::Print, {contract}},
        {"WShellFilePrintCmd", "lib=LIB&&num=4800&&ver=1", StandIn::Print, {contract}},
        {"WSendCopyCmd", "docid=LIB!1234.2", StandIn::Mail, {report}},
        {"WSendLinkCmd", "docid=LIB!1234.2", StandIn::Mail, {linkFile}},
        {"WSendCopyAndLinkCmd", "docid=LIB!1234.2", StandIn::Mail, {linkFile, report}},
        {"WReplyCmd", "docid=LIB!5001.1", StandIn::Response, {message}},
        {"WReplyAllCmd", "lib=LIB&&num=5001&&ver=1", StandIn::Response, {message}},
        {"WForwardCmd", "lib=LIB&&num=5001&&ver=1", StandIn::Response, {message}},
        {"WFileOpenEMLReadonlyCmd", "lib=LIB&&num=5001&&ver=1", StandIn::Response, {message}},
    };
    for (const ActionCase& c : cases) {
        const QString verb = QStringLiteral("Corvane.cvCommands.") + c.verb;
        SCOPED_TRACE((verb + " " + c.ids).toStdString());
        startOverWithMailClient();

        const Common::CVLResult result = processLink("cvl://dms=" + server.serverName() + "&&" + c.ids + "&&verb=" + verb);

        // Comparing the whole result also shows that a successful action reports no message.
        EXPECT_EQ(result, (Common::CVLResult{true, verb, ResultType::None, {}}));
        expectHandedOver(c.standIn, c.handedOver);
        EXPECT_TRUE(newNotices().filter("Unable to").isEmpty());
        // One document on the configured server needs no question, whatever the verb here.
        EXPECT_TRUE(alerts->shown().isEmpty());
    }
}

// The link files go out by mail: they name the server the requests go to, as
// configured, whatever the link wrote for it.
TEST_F(LinkDispatchActions, TheLinkFilesNameTheConfiguredServerNeverTheLinksText)
{
    // The first two forms reduce to the configured server: scheme, path and the letter case of the
    // scheme do not count. An empty name is taken as the configured server as well, so the last
    // form is the one that asks.
    const struct {
        // "<server>" stands for the test server's name; empty for a link without a server.
        QString dms;
        bool asks;
    } forms[] = {
        {"https://<server>/vell/link", false},
        {"HTTP://<server>", false},
        {"", false},
        {"dms.example.test", true},
    };
    for (const auto& form : forms) {
        for (const char* verb : {"WSendLinkCmd", "WSendCopyAndLinkCmd"}) {
            const QString dms = withServer(form.dms);
            SCOPED_TRACE((dms + " " + verb).toStdString());
            startOverWithMailClient();
            // An answer is queued only where a question is due; the count of alerts below confirms
            // both kinds.
            if (form.asks)
                alerts->answerWith({AlertPresenter::FirstButtonResponse, std::nullopt});

            const Common::CVLResult result = processLink("cvl://dms=" + dms +
                                                         "&&docid=LIB!1234.2&&verb=Corvane.cvCommands." + verb);

            EXPECT_TRUE(result.status);
            EXPECT_EQ(alerts->shown().size(), form.asks ? 1 : 0);
            // Both verbs put the link file first, so files[0] is the one to look at even when a
            // copy follows.
            const QList<QByteArray> files = handedOver(StandIn::Mail);
            ASSERT_FALSE(files.isEmpty());
            // The server's name stands twice in a link file, alone on the first line and as
            // !session: in the moniker, and both have to be the configured one. For
            // "dms.example.test" this holds even after the user agreed to go on.
            const QString firstLines = QString::fromUtf8(files[0].split('\n').mid(0, 2).join('\n'));
            EXPECT_EQ(firstLines, Global::ServerName() + "\n!kztdms:0:!session:" + Global::ServerName() +
                                      ":!database:LIB:!document:1234,2:");
        }
    }
}

TEST_F(LinkDispatchActions, WithoutAnIdTheSendVerbsAloneShowNoNotice)
{
    // All of these links fail for want of an id, but the send verbs do so without a notice. The
    // status is false for them too, so a caller can still tell.
    const struct {
        const char* verb;
        bool notice;
    } cases[] = {
        {"WShellFilePrintCmd", true}, {"WSendCopyCmd", false}, {"WSendLinkCmd", false}, {"WReplyCmd", true},
        {"WReplyAllCmd", true},       {"WForwardCmd", true},   {"WFileOpenEMLReadonlyCmd", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        startOverWithMailClient();

        const Common::CVLResult result =
            processLink("cvl://dms=" + server.serverName() + "&&verb=Corvane.cvCommands." + c.verb);

        EXPECT_FALSE(result.status);
        // A row without a notice compares with an empty list, so an unexpected failure notice is
        // caught as well as a missing one.
        EXPECT_EQ(lines(newNotices().filter("Unable to")), lines(c.notice ? QStringList{kOpenNotice} : QStringList{}));
        EXPECT_FALSE(response->wasStarted());
        EXPECT_TRUE(tools.printCalls().isEmpty());
        // Other requests, such as those about the session, are allowed here; what must not happen
        // is a request for a document.
        EXPECT_TRUE(linkRequests().filter("/documents/").isEmpty());
    }
}
