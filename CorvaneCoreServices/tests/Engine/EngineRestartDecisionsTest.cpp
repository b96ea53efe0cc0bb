// What a run after a restart does, as the journal's table and the row's marks
// tell it, for each road that takes an earlier run's check-in up.
#include "EngineFixture.h"

#include "Engine/CheckInStateMachine.h"

using namespace EngineFixture;
using namespace CheckInStateMachine;

namespace {

class EngineRestartMarks : public EngineTest {};

}  // namespace

// The texts are the ones rows of earlier releases hold: a store written before must read the same.
TEST_F(EngineRestartMarks, AStoredMarkReadsBackAsTheRuleOfItsRoad)
{
    struct Case {
        const char* stored;
        Mark mark;
        bool sendsWhateverItsDates;
        bool onlyReleases;
        bool tracksAgain;
    };
    const Case cases[] = {
        {"", Mark::None, false, false, false},
        {"uploadedAsNewVersion", Mark::UploadedAsNewVersion, false, true, false},
        {"changedAfterUpload", Mark::ChangedAfterUpload, true, false, true},
        {"uploadedAsNewDocument", Mark::None, false, false, false},
    };
    checkOutLocalCopy(Access_Level::fullAccess);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(PersistentController::updatePersistent(DocumentID, {{"substatestatus", QString(c.stored)}}));
        EXPECT_EQ(markOf(DocumentID), c.mark);
        const MarkRule rule = ruleOf(markOf(DocumentID));
        EXPECT_EQ(rule.sendsWhateverItsDates, c.sendsWhateverItsDates);
        EXPECT_EQ(rule.onlyReleases, c.onlyReleases);
        EXPECT_EQ(rule.tracksAgain, c.tracksAgain);
        if (c.mark != Mark::None) {
            EXPECT_EQ(textOf(c.mark), QString(c.stored));
        }
    }
    // A resumed run that finds the server holding what was sent keeps a later save's mark.
    EXPECT_EQ(ruleOf(Mark::None).onceFoundUploaded, Mark::UploadedAsNewVersion);
    EXPECT_EQ(ruleOf(Mark::ChangedAfterUpload).onceFoundUploaded, Mark::ChangedAfterUpload);
}

// A resolution that finds an earlier one's entry asks at most the question its road allows: never one that could
// make a second document, never an upload over bytes the server may hold.
TEST(EngineRestartDecisions, AResolutionTakesAnEarlierEntryUpByItsRoad)
{
    struct Case {
        const char* name;
        TakenUpBy taker;
        std::optional<Recorded> recorded;
        Question asked;
        Action holds;
        Action lacks;
        Action unknown;
    };
    const Recorded namedDocument{State::Uploaded, Form::NewDocument};
    const Recorded unnamedDocument{State::Uploading, Form::NewDocument};
    const Recorded version{State::Uploading, Form::Version};
    const Case cases[] = {
        {"a document its reply named", TakenUpBy::ResolutionAsNewDocument, namedDocument, Question::None,
         Action::ReleaseAndSettle, Action::ReleaseAndSettle, Action::ReleaseAndSettle},
        {"a document no reply named", TakenUpBy::ResolutionAsNewDocument, unnamedDocument, Question::None,
         Action::SendAgain, Action::SendAgain, Action::SendAgain},
        {"a version, as a new document", TakenUpBy::ResolutionAsNewDocument, version, Question::None,
         Action::SendAgain, Action::SendAgain, Action::SendAgain},
        {"a damaged row, as a new document", TakenUpBy::ResolutionAsNewDocument, std::nullopt, Question::None,
         Action::SendAgain, Action::SendAgain, Action::SendAgain},
        {"a new document, as a version", TakenUpBy::ResolutionAsVersion, namedDocument, Question::None,
         Action::SendAgain, Action::SendAgain, Action::SendAgain},
        {"a version", TakenUpBy::ResolutionAsVersion, version, Question::SentBytes, Action::ReleaseAndSettle,
         Action::SendAgain, Action::Wait},
        {"a damaged row, as a version", TakenUpBy::ResolutionAsVersion, std::nullopt, Question::LocalCopy,
         Action::ReleaseAndSettle, Action::SendAgain, Action::Wait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(question(c.recorded, Copy::Present, c.taker), c.asked);
        const Answer asked = c.asked == Question::None ? Answer::NotAsked : Answer::Holds;
        EXPECT_EQ(action(c.recorded, Copy::Present, asked, c.taker), c.holds);
        if (c.asked != Question::None) {
            EXPECT_EQ(action(c.recorded, Copy::Present, Answer::Lacks, c.taker), c.lacks);
            EXPECT_EQ(action(c.recorded, Copy::Present, Answer::Unknown, c.taker), c.unknown);
        }
    }
}
