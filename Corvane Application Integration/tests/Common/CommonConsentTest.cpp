/*
 * Exercises the parts of Common that ask for automation consent and run the close-document script,
 * without a server or a session. ScriptedConsent is installed in place of the product's consent
 * and feeds prepared statuses to checkAuthforApp while recording its questions. RecordingProgram
 * stands in the script folder for the script, so its arguments and exit status can be controlled
 * and read back. Failures are also counted in a captured log.
 */
#include "Common/Common.h"

#include "Platform/AutomationConsent.h"
#include "Platform/Folders.h"
#include "Session/RecordingProgram.h"
#include "Support/LogCapture.h"
#include "Support/TestHome.h"

#include <QDir>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

using CorvaneTest::RecordingProgram;

namespace {

// Answers the queued statuses in turn, then "allowed", and keeps each question.
class ScriptedConsent : public AutomationConsent {
public:
    explicit ScriptedConsent(std::deque<std::int32_t> answers)
        : m_answers(std::move(answers))
    {
    }

    std::int32_t determinePermissionToAutomateTarget(const QString& bundle, bool askUserIfNeeded) const override
    {
        const std::lock_guard lock(m_mutex);
        // Recorded before the queue is looked at, so questions answered by the default are kept
        // too.
        m_questions.push_back({bundle, askUserIfNeeded});
        if (m_answers.empty())
            return Allowed;
        const std::int32_t answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    std::vector<std::pair<QString, bool>> questions() const
    {
        const std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, so the caller can go through it without holding the
        // mutex.
        return m_questions;
    }

private:
    // The overridden method is const yet has to use up answers and record questions, hence the
    // mutable members.
    mutable std::mutex m_mutex;
    mutable std::deque<std::int32_t> m_answers;
    mutable std::vector<std::pair<QString, bool>> m_questions;
};

class CommonConsent : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Folders::scriptFolder()));
        CorvaneTest::logEverythingTo(logs);
    }
    // Takes the double out again, so that a later test meets the product's own consent.
    void TearDown() override { AutomationConsent::install(nullptr); }

    QByteArray logged() const { return CorvaneTest::loggedContent(logs); }

    const QString logs = CorvaneTest::currentHome().root() + "/logs";
    Common common{1, QStringList{"corvane-integration"}};
};

}  // namespace

TEST_F(CommonConsent, EachConsentAnswerTakesItsRoad)
{
    // The first question never prompts the user. A refusal or an undecided status leads to a
    // second one that may prompt, and its answer decides. A target that is not running counts as
    // allowed after one question, and two refusals give one log entry, not two.
    const struct {
        const char* name;
        std::deque<std::int32_t> answers;
        bool allowed;
        std::vector<bool> asked;  // askUserIfNeeded of each question, in order
        bool logsFailure;
    } cases[] = {
        {"refused twice", {AutomationConsent::EventNotPermitted, AutomationConsent::EventNotPermitted}, false,
         {false, true}, true},
        {"undecided, then allowed", {AutomationConsent::EventWouldRequireUserConsent, AutomationConsent::Allowed},
         true, {false, true}, false},
        {"target not running", {AutomationConsent::ProcessNotFound}, true, {false}, false},
        {"allowed", {}, true, {false}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new double for each row, so its list of questions starts empty.
        const auto consent = std::make_shared<ScriptedConsent>(row.answers);
        AutomationConsent::install(consent);
        const qsizetype failuresBefore = logged().count("Authorization failed");

        EXPECT_EQ(common.checkAuthforApp("Word"), row.allowed);

        std::vector<bool> asked;
        for (const auto& [bundle, ask] : consent->questions()) {
            EXPECT_EQ(bundle, "com.microsoft.Word");
            asked.push_back(ask);
        }
        EXPECT_EQ(asked, row.asked);
        EXPECT_EQ(logged().count("Authorization failed") - failuresBefore, row.logsFailure ? 1 : 0);
    }
}

TEST_F(CommonConsent, TheProductsConsentAllowsWithoutAsking)
{
    // No double is installed here, so the answers come from the product's own consent.
    EXPECT_TRUE(common.getAuthStatus("com.microsoft.Word"));
    EXPECT_TRUE(common.checkAuthforApp("Pages"));
}

TEST_F(CommonConsent, BundleIdentifiersComeFromTheExactName)
{
    // The lookup is case-sensitive and uses the product's own keys: "Powerpoint" is known, while
    // "PowerPoint" gives an empty identifier although the bundle itself is spelt that way.
    const std::pair<const char*, const char*> cases[] = {
        {"Word", "com.microsoft.Word"},       {"Powerpoint", "com.microsoft.PowerPoint"},
        {"PowerPoint", ""},                   {"OutlookMail", "com.microsoft.Outlook"},
        {"SystemEvents", "com.apple.systemevents"}, {"AdobeReader", ""},
        {"word", ""},
    };
    for (const auto& [name, bundle] : cases)
        EXPECT_EQ(Common::getBundleId(name), bundle) << name;
}

TEST_F(CommonConsent, TheCloseDocumentScriptGetsItsThreeArgumentsUnchanged)
{
    const RecordingProgram script(Folders::scriptFolder() + "/.closedocument.scpt");

    // Quotes and a line break would be altered or split if the call went through a shell command
    // line.
    EXPECT_TRUE(common.showAlert("Wo'rd \"x\"\n", "SaveNewVersion"));

    // The caller passes two arguments; showAlert adds "cancel" as the third.
    EXPECT_EQ(script.arguments(), (QStringList{"Wo'rd \"x\"\n", "SaveNewVersion", "cancel"}));
}

TEST_F(CommonConsent, AFailingOrMissingScriptIsAFailure)
{
    EXPECT_FALSE(common.showAlert("Word", "SaveNewVersion"));  // not installed

    const RecordingProgram failing(Folders::scriptFolder() + "/.closedocument.scpt", 1);
    EXPECT_FALSE(common.showAlert("Word", "SaveNewVersion"));
    // Tells a script that ran and returned 1 from one that was never started, since showAlert
    // answers false for both.
    EXPECT_TRUE(failing.wasStarted());
}
