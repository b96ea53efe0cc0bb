/*
 * Follows a message through Global's logging. The logging switch, the configured level and the
 * stress switch decide whether the closure that builds the text runs at all; the line is then put
 * together from level, tag, file base, function and line number, secrets are masked, and the
 * result goes to the log file and, for warnings and errors, to standard error if the console is
 * on. SetUp directs the log into the test home, print sends a message with a fixed tag, function
 * and line number, and loggedTexts reads the lines back for comparison.
 */
#include "Session/Global.h"

#include "Foundation/Log.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

class Logging : public testing::Test {
protected:
    void SetUp() override
    {
        CorvaneTest::logEverythingTo(CorvaneTest::currentHome().home() + "/logs");
        // Lets stress messages through from the start, so a test has to switch them off itself if
        // that is what it checks.
        Global::setStressTestLogsEnabled(true);
    }

    // The texts of the log lines, without their time stamps.
    static QStringList loggedTexts()
    {
        QFile file(Log::logger().directory() + "/Tester-0.log");
        // A log file that was never created counts as having no lines.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList texts;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The first match is the end of the time stamp. A second one follows the line number,
            // as in "work()[7]: ", and stays part of the text. The empty piece after the final
            // line break has no match and is skipped.
            const qsizetype start = line.indexOf("]: ");
            if (start >= 0)
                texts << QString::fromUtf8(line.mid(start + 3));
        }
        return texts;
    }

    static QString logFileContent()
    {
        QFile file(Log::logger().directory() + "/Tester-0.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A template, because the closures return different types, such as QString and an optional.
    // Passing the closure itself lets a test count how often it is evaluated.
    template <typename Message>
    static void print(Message message, LogLevel level = LogLevel::Info, const char* file = "/src/Engine/Worker.cpp",
                      bool stress = false)
    {
        Global::loggingPrint(message, level, "T", file, "work", 7, stress);
    }
};

}  // namespace

TEST_F(Logging, TheConfiguredLevelLetsThroughItselfAndEveryLowerLevel)
{
    // This order is the ranking the filter uses, with Debug above Warning: Info passes at each
    // setting, Error only at its own.
    const LogLevel levels[] = {LogLevel::Info, LogLevel::Warning, LogLevel::Debug, LogLevel::Error};
    // Rows: configured level; columns: message level.
    const bool logged[4][4] = {
        {true, false, false, false},
        {true, true, false, false},
        {true, true, true, false},
        {true, true, true, true},
    };
    for (int configured = 0; configured < 4; ++configured) {
        Global::setLogLevel(levels[configured]);
        for (int message = 0; message < 4; ++message) {
            int evaluated = 0;
            // The counter shows that a message held back by its level is not even built.
            print([&] { ++evaluated; return QStringLiteral("m"); }, levels[message]);
            EXPECT_EQ(evaluated, logged[configured][message] ? 1 : 0) << configured << "/" << message;
        }
    }
    // One, two, three and four lines from the four configured levels, ten in all.
    EXPECT_EQ(loggedTexts(), QStringList({
        R"(<INFO> <T> Worker work()[7]: "m")",
        R"(<INFO> <T> Worker work()[7]: "m")", R"(<WARNING> <T> Worker work()[7]: "m")",
        R"(<INFO> <T> Worker work()[7]: "m")", R"(<WARNING> <T> Worker work()[7]: "m")", R"(<DEBUG> <T> Worker work()[7]: "m")",
        R"(<INFO> <T> Worker work()[7]: "m")", R"(<WARNING> <T> Worker work()[7]: "m")", R"(<DEBUG> <T> Worker work()[7]: "m")",
        R"(<ERROR> <T> Worker work()[7]: "m")"}));
}

// A terminal that started a program gets what went wrong; the file all that
// the configured level lets through.
TEST_F(Logging, StandardErrorGetsTheWarningsAndErrorsOfWhatIsLogged)
{
    // Error lets all four messages into the file, so whatever is absent from standard error was
    // held back by the console's own rule.
    Global::setLogLevel(LogLevel::Error);
    Log::logger().setPrintToConsole(true);
    testing::internal::CaptureStderr();
    for (const LogLevel level : {LogLevel::Info, LogLevel::Warning, LogLevel::Debug, LogLevel::Error})
        print([level] { return description(level); }, level);
    const QString echoed = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(loggedTexts().size(), 4);
    // Two line breaks mean two echoed lines, which leaves no room for the Info and Debug messages.
    EXPECT_EQ(echoed.count('\n'), 2) << echoed.toStdString();
    EXPECT_TRUE(echoed.contains("<WARNING> <T> Worker work()[7]: \"WARNING\"\n"));
    EXPECT_TRUE(echoed.contains("<ERROR> <T> Worker work()[7]: \"ERROR\"\n"));
}

TEST_F(Logging, NothingIsLoggedOrEvaluatedWhileLoggingIsOff)
{
    Global::setLoggingEnabled(false);
    int evaluated = 0;
    print([&] { ++evaluated; return QStringLiteral("m"); }, LogLevel::Info);
    // A dump obeys the same switch and leaves its closure unevaluated too.
    Global::loggingDump([&] { ++evaluated; return QStringLiteral("m"); }, LogLevel::Info, "T", std::nullopt, "f", "g", 1);
    EXPECT_EQ(evaluated, 0);
    // Not even an empty log file is created.
    EXPECT_FALSE(QFile::exists(Log::logger().directory() + "/Tester-0.log"));
}

TEST_F(Logging, StressTestMessagesObeyTheirSwitch)
{
    struct Case { bool switchOn; bool stressMessage; bool logged; };
    // Only a stress message meeting a closed switch is dropped; an ordinary one passes with the
    // switch off. That leaves two logged lines out of three.
    for (const Case c : {Case{false, true, false}, Case{false, false, true}, Case{true, true, true}}) {
        Global::setStressTestLogsEnabled(c.switchOn);
        int evaluated = 0;
        print([&] { ++evaluated; return QStringLiteral("s"); }, LogLevel::Info, "/f.cpp", c.stressMessage);
        EXPECT_EQ(evaluated, c.logged ? 1 : 0) << c.switchOn << c.stressMessage;
    }
    EXPECT_EQ(loggedTexts().size(), 2);
}

TEST_F(Logging, TheWorkedExampleComesOutExactly)
{
    Global::setLogLevel(LogLevel::Debug);
    Global::loggingPrint([] { return QStringLiteral("Begin refreshInvalidAccessToken"); }, LogLevel::Debug, "LM",
                         "/build/CorvaneCoreServices/Session/Global.swift", "refreshInvalidAccessToken", 2964);
    const QString content = logFileContent();
    // The time stamp changes from run to run, so only the opening bracket and everything after the
    // stamp are compared.
    EXPECT_TRUE(content.startsWith('['));
    EXPECT_TRUE(content.endsWith(
        R"(]: <DEBUG> <LM> Global refreshInvalidAccessToken()[2964]: "Begin refreshInvalidAccessToken")" "\n"))
        << content.toStdString();
}

TEST_F(Logging, TheMacroFillsTheSourcePositionAndKeepsAMessageOnOneLine)
{
    // The line break and the quotes must come out escaped, as \n and \", or one message would
    // spread over two lines of the log.
    const QString detail = "line one\nsaid \"two\"";
    // Holds the number of the very next line. The two macro calls must stay directly below, one
    // after the other, because the expected texts use this number and the one after it.
    const int line = __LINE__ + 1;
    CORVANE_LOG("first: " + detail, LogLevel::Warning, "");
    CORVANE_STRESS_LOG(QStringLiteral("stress"), LogLevel::Info, "UAW:EL");
    EXPECT_EQ(loggedTexts(), QStringList({
        QStringLiteral(R"(<WARNING> <> LoggingTest TestBody()[%1]: "first: line one\nsaid \"two\"")").arg(line),
        QStringLiteral(R"(<INFO> <UAW:EL> LoggingTest TestBody()[%1]: "stress")").arg(line + 1)}));
}

TEST_F(Logging, ALineLoggedInALambdaNamesTheEnclosingFunction)
{
    // The lambda has to stay on the next line for the number to match. Its own function name would
    // be operator(), yet the log must name TestBody, the function around it.
    const int line = __LINE__ + 1;
    const auto report = [] { CORVANE_LOG(QStringLiteral("inside"), LogLevel::Info, "T"); };
    report();
    EXPECT_EQ(loggedTexts(), QStringList({QStringLiteral(R"(<INFO> <T> LoggingTest TestBody()[%1]: "inside")").arg(line)}));
}

TEST_F(Logging, AFullSignatureShowsTheNameOfItsFunction)
{
    // Return type, scopes, template arguments, parameters and trailing lambda parts all have to
    // go. The third row has brackets before its parameter list and more inside it, and the last
    // has a scope mark among its parameters: fetch<int>(Scope::Type) must give fetch, not Type.
    const struct {
        const char* signature;
        const char* shown;
    } cases[] = {
        {"UserTitleResult CorvaneRestApiServices::getUser()", "getUser"},
        {"{anonymous}::Worker::run(int)::<lambda()>::<lambda(bool)>", "run"},
        {"(anonymous namespace)::pollUntil(const std::function<bool ()>&)", "pollUntil"},
        {"std::vector<int> fetch<int>(Scope::Type)", "fetch"},
    };
    for (const auto& c : cases)
        Global::loggingPrint([] { return QString(); }, LogLevel::Info, "T", "/a/Worker.cpp", c.signature, 3);
    QStringList expected;
    for (const auto& c : cases)
        expected << QStringLiteral(R"(<INFO> <T> Worker %1()[3]: "")").arg(QLatin1String(c.shown));
    EXPECT_EQ(loggedTexts(), expected);
}

TEST_F(Logging, ShortSecretsAreNotSearchedForAndPrefixesAreNeverMasked)
{
    Global::setLogLevel(LogLevel::Debug);
    // The password e is too short to be searched for, so the text keeps its letters. With Global
    // as the password the message becomes "******** text", while the same word in the prefix,
    // taken from the file name, stays readable.
    const struct {
        const char* password;
        const char* message;
        const char* logged;
    } cases[] = {
        {"e", "Begin refreshInvalidAccessToken", R"(<DEBUG> <LM> Global refreshInvalidAccessToken()[9]: "Begin refreshInvalidAccessToken")"},
        {"Global", "Global text", R"(<DEBUG> <LM> Global refreshInvalidAccessToken()[9]: "******** text")"},
        {"password1", "tried password1", R"(<DEBUG> <LM> Global refreshInvalidAccessToken()[9]: "tried ********")"},
    };
    QStringList expected;
    for (const auto& c : cases) {
        // Each round replaces the password before logging, so a row is masked according to its own
        // password.
        Global::setPassword(QString::fromUtf8(c.password));
        Global::loggingPrint([&] { return QString::fromUtf8(c.message); }, LogLevel::Debug, "LM",
                             "/src/Session/Global.cpp", "refreshInvalidAccessToken", 9);
        expected << QString::fromUtf8(c.logged);
    }
    EXPECT_EQ(loggedTexts(), expected);
}

TEST_F(Logging, TheFileBaseLosesOnlyTheLastExtension)
{
    print([] { return QString(); }, LogLevel::Info, "/a/b/Makefile");
    // Only .gz is removed, which leaves archive.tar; Makefile has no extension to lose.
    print([] { return QString(); }, LogLevel::Info, "/a/b/archive.tar.gz");
    // An empty optional is written as nil, without the quotes that even an empty string gets.
    print([] { return std::optional<QString>(); }, LogLevel::Info, "Plain.cpp");
    EXPECT_EQ(loggedTexts(), QStringList({R"(<INFO> <T> Makefile work()[7]: "")", R"(<INFO> <T> archive.tar work()[7]: "")",
                                          "<INFO> <T> Plain work()[7]: nil"}));
}

// A dump is a log line like any other: standard output is the program's
// answer to whoever started it, and a server's reply in it would flood a
// script, an automation run or the journal of the program's unit.
TEST_F(Logging, ADumpLogsThePlainFormAndWritesNothingToStandardOutput)
{
    // Dumps are expected in the log although the stress switch is off, so they do not depend on
    // it.
    Global::setStressTestLogsEnabled(false);
    Global::setLogLevel(LogLevel::Debug);
    testing::internal::CaptureStdout();
    // The label is absent here and shows as nil before the dash; the last call passes one and
    // gives "reply - labelled".
    Global::loggingDump([] { return QStringLiteral("abc"); }, LogLevel::Debug, "REST:V1", std::nullopt, "/x/Client.cpp", "fetch", 12);
    Global::loggingDump([] { return QVariantMap{{"id", 3}}; }, LogLevel::Debug, "REST:V1", std::nullopt, "/x/Client.cpp", "fetch", 13);
    Global::loggingDump([] { return QStringLiteral("dropped"); }, LogLevel::Error, "REST:V1", std::nullopt, "/x/Client.cpp", "fetch", 14);
    Global::loggingDump([] { return QStringLiteral("labelled"); }, LogLevel::Debug, "REST:V1", QStringLiteral("reply"), "/x/Client.cpp", "fetch", 15);
    const QString dumped = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(loggedTexts(), QStringList({"<DEBUG> <REST:V1> Client fetch()[12]: nil - abc",
                                          R"(<DEBUG> <REST:V1> Client fetch()[13]: nil - ["id": 3])",
                                          "<DEBUG> <REST:V1> Client fetch()[15]: reply - labelled"}));
    EXPECT_EQ(dumped, QString());
}

TEST_F(Logging, NoLineCarriesThePasswordOrATokenOfTheSession)
{
    // The quote inside the password matters: a logged text escapes it, so the password could
    // appear in two spellings, and both are searched for below.
    Global::setPassword("pa\"ss word");
    Global::setSAMLToken("eyJ.access.token");
    Global::setRefreshToken("refresh-0123");
    Log::logger().setPrintToConsole(true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();

    // Warnings, so that the lines reach the console too.
    CORVANE_LOG("login with " + Global::Password(), LogLevel::Warning, "LM");
    CORVANE_LOG(QVariantMap({{"access_token", Global::SAMLToken()}, {"refresh_token", Global::RefreshToken()}}),
                LogLevel::Warning, "LM");
    // Info does not reach the console, so this dump is checked through the log file.
    CORVANE_DUMP(QVariantMap({{"token", Global::SAMLToken()}}), LogLevel::Info, "LM");
    CORVANE_LOG("Bearer " + Global::SAMLToken() + " sent", LogLevel::Error, "REST");

    const QString dumped = QString::fromStdString(testing::internal::GetCapturedStdout());
    const QString echoed = QString::fromStdString(testing::internal::GetCapturedStderr());
    const QString content = logFileContent();
    EXPECT_TRUE(echoed.contains(R"("Bearer ******** sent")"));
    // Standard output is searched along with the file and standard error, so a secret printed
    // there would be noticed as well.
    for (const QString& written : {content, dumped, echoed}) {
        for (const char* secret : {"pa\"ss word", R"(pa\"ss word)", "eyJ.access.token", "refresh-0123"})
            EXPECT_FALSE(written.contains(QString::fromUtf8(secret))) << secret << " in " << written.toStdString();
    }
    // One mark for the password, two for the tokens in the map, one for the dump and one for the
    // Bearer line.
    EXPECT_EQ(content.count("********"), 5);
    EXPECT_TRUE(content.contains(R"("Bearer ******** sent")"));
}
