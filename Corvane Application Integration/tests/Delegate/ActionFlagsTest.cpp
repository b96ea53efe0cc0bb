/*
 * Checks how a launch's mode, application and arguments become flag names, stored flags and a
 * notice to the watcher, and what a reset takes away again. Two tables cover the look-ups that
 * store nothing, the flag names and the document name. The other tests share a fixture that
 * listens as the watcher: setAndReceive stores the flags and returns the notice, the test reads
 * the two settings suites, and reset then clears what the mode calls for.
 */
#include "Delegate/ActionFlags.h"

#include "Common/Common.h"
#include "Messaging/NotificationController.h"
#include "Platform/UrlChannel.h"
#include "Platform/UserDefaults.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>

using namespace std::chrono_literals;

namespace {

const QString kProgram = QStringLiteral("/opt/corvane/bin/corvane-integration");

// Puts the program at index 0, so argument numbers in this file count from there: in
// launch({"Save", "a", "Word", "/d/Report.docx"}) the path is argument 4.
QStringList launch(const QStringList& rest)
{
    return QStringList{kProgram} + rest;
}

struct FlagNameCase {
    const char* name;
    QStringList arguments;
    QString application;
    // The execution flag's name comes first, the current action's name second; both stay empty for
    // an application without flags.
    ActionFlagNames expected;
};

// GoogleTest finds this overload by the type of the row and prints the name in its messages;
// without it a failure would show the row's raw bytes.
void PrintTo(const FlagNameCase& row, std::ostream* out)
{
    *out << row.name;
}

class ActionFlagNamesTable : public testing::TestWithParam<FlagNameCase> {};

TEST_P(ActionFlagNamesTable, NamesTheApplicationsFlags)
{
    const FlagNameCase& c = GetParam();
    const Common common(std::int32_t(c.arguments.size()), c.arguments);
    const ActionFlags flags(common, c.arguments);
    EXPECT_EQ(flags.getActionFlags(Mode::Save, c.application), c.expected);
}

// The names come in a fixed spelling whatever the case of the input: "powerPOINT" gives
// PowerPointAction. For a pdf the application says nothing about the program, so the viewer in
// argument 4 decides: "adobeacrobat" gives AdobeAcrobatAction, and without that argument both
// names are empty. The last argument builds the test names from the rows, so a row's name must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    IntegrationAppFlags, ActionFlagNamesTable,
    testing::Values(
        FlagNameCase{"Word", launch({}), "Word", {"WordAction", "currentWordAction"}},
        FlagNameCase{"AnyCase", launch({}), "powerPOINT", {"PowerPointAction", "currentPowerPointAction"}},
        FlagNameCase{"Reader", launch({}), "AdobeReader", {"AdobeReaderAction", "currentAdobeReaderAction"}},
        FlagNameCase{"PdfShownByPreview", launch({"Save", "x", "pdf", "Preview"}), "pdf",
                     {"PreviewAction", "currentPreviewAction"}},
        FlagNameCase{"PdfShownByAcrobat", launch({"Save", "x", "PDF", "adobeacrobat"}), "PDF",
                     {"AdobeAcrobatAction", "currentAdobeAcrobatAction"}},
        FlagNameCase{"PdfWithoutViewer", launch({}), "pdf", {}},
        FlagNameCase{"TextEditHasNone", launch({}), "TextEdit", {}},
        FlagNameCase{"None", launch({}), "None", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A stand-in for the watcher, taking its tracking notices.
class FakeWatcher {
public:
    FakeWatcher()
    {
        // Listening starts with the construction of the fixture, before a flag can be set. The
        // outcome is kept because a constructor cannot assert; the tests check it first, as no
        // notice could arrive otherwise.
        listening = receiver.listen(QStringLiteral("com.corvane.useractionwatcher"));
        // Collects the notices instead of keeping the last one, so that a second notice shows up
        // as a wrong count.
        QObject::connect(&receiver, &UrlReceiver::urlReceived, [this](const QString& url) { urls << url; });
    }
    UrlReceiver receiver;
    bool listening = false;
    QStringList urls;
};

// Two separate suites: the flags per application and the marker of a save with sync. Reading both
// lets a test show that a mode wrote to one and left the other alone.
struct Suites {
    UserDefaults flags{NotificationController::appIntegrationSuiteName};
    UserDefaults saveAndSync{NotificationController::saveAndSyncSuiteName};
};

class IntegrationAppFlags : public testing::Test {
protected:
    // Sets the flags from another thread while this one runs the watcher's
    // event loop, and gives the one notice it got.
    QUrlQuery setAndReceive(const QStringList& arguments, Mode mode, const QString& application)
    {
        const Common common(std::int32_t(arguments.size()), arguments);
        const ActionFlags flags(common, arguments);
        // The launch policy matters: a deferred task would not start by itself, and the poll below
        // would never see it ready.
        auto done = std::async(std::launch::async, [&] { flags.setAppleScriptFlag(mode, application); });
        // A wait of zero seconds only asks for the state, so this thread goes on serving the
        // watcher's events while the other one sets the flags.
        CorvaneTest::waitUntil([&] { return done.wait_for(0s) == std::future_status::ready; }, 10s);
        // Passes on an exception from the other thread and makes sure the setter has returned
        // before a test reads the suites.
        done.get();
        // The notice may come in after the setter has returned, so it gets a wait of its own.
        EXPECT_TRUE(CorvaneTest::waitUntil([&] { return watcher.urls.size() == 1; }, 5s));
        // Without a notice, value(0) gives an empty text, so the checks below fail instead of an
        // index running past the end.
        const QUrl notice(watcher.urls.value(0));
        EXPECT_EQ(notice.scheme().toLower(), "corvnotify");
        EXPECT_EQ(notice.host(), "com.corvane.useractionwatcher");
        return QUrlQuery(notice);
    }
    // Works with a new ActionFlags, so the reset can rely only on the mode, the application and
    // the arguments, not on anything the setting object remembered.
    void reset(const QStringList& arguments, Mode mode, const QString& application)
    {
        const Common common(std::int32_t(arguments.size()), arguments);
        ActionFlags(common, arguments).resetAppleScriptFlag(mode, application);
    }

    FakeWatcher watcher;
    Suites suites;
};

TEST_F(IntegrationAppFlags, SaveOfAWordDocumentIsFlaggedNoticedAndCleared)
{
    ASSERT_TRUE(watcher.listening);
    const QStringList arguments = launch({"Save", "x", "Word", "/home/u/Corvane/Report.docx"});
    const QUrlQuery notice = setAndReceive(arguments, Mode::Save, "Word");
    EXPECT_EQ(suites.flags.boolean("WordAction"), true);
    EXPECT_EQ(suites.flags.string("currentWordAction"), "Save As New Document");
    // The flags are set on a thread of this process, so the notice carries the test's own process
    // id.
    EXPECT_EQ(notice.queryItemValue("processid"), QString::number(::getpid()));
    EXPECT_EQ(notice.queryItemValue("executionAction"), "WordAction");
    EXPECT_EQ(notice.queryItemValue("currentAction"), "currentWordAction");
    EXPECT_EQ(notice.queryItemValue("filename"), "Report.docx");

    reset(arguments, Mode::Save, "Word");
    EXPECT_FALSE(suites.flags.value("WordAction"));
    EXPECT_FALSE(suites.flags.value("currentWordAction"));
}

TEST_F(IntegrationAppFlags, PdfSaveStoresThePdfTitleUnderTheViewersFlag)
{
    ASSERT_TRUE(watcher.listening);
    const QStringList arguments = launch({"Save", "x", "pdf", "Preview", "/tmp/Scan.pdf"});
    setAndReceive(arguments, Mode::Save, "pdf");
    // The viewer gives the key and the pdf gives the text: the entry is named after Preview, but
    // its title differs from the "Save As New Document" of a Word file.
    EXPECT_EQ(suites.flags.string("currentPreviewAction"), "Save Document As New PDF");
    EXPECT_EQ(suites.flags.boolean("PreviewAction"), true);
}

TEST_F(IntegrationAppFlags, SaveAndSyncSetsOnlyTheMarkerAndNamesArgumentThree)
{
    ASSERT_TRUE(watcher.listening);
    // Both paths end in a different file name, so the notice shows which one was read: argument 3
    // gives orig.docx, argument 2 would give Report.docx.
    const QStringList arguments = launch({"SaveAndSync", "/tmp/saved/Report.docx", "/tmp/orig.docx"});
    const QUrlQuery notice = setAndReceive(arguments, Mode::SaveAndSync, "Word");
    EXPECT_FALSE(suites.flags.value("WordAction"));
    EXPECT_FALSE(suites.flags.value("currentWordAction"));
    // The marker is stored as the text "1", not as a boolean like the execution flags.
    EXPECT_EQ(suites.saveAndSync.string("ExplicitSaveSync"), "1");
    EXPECT_EQ(notice.queryItemValue("filename"), "orig.docx");

    reset(arguments, Mode::SaveAndSync, "Word");
    EXPECT_FALSE(suites.saveAndSync.value("ExplicitSaveSync"));
}

TEST_F(IntegrationAppFlags, LinkLaunchSetsTheExecutionFlagUnderTheEmptyKey)
{
    ASSERT_TRUE(watcher.listening);
    const QStringList arguments = launch({});
    const QUrlQuery notice = setAndReceive(arguments, Mode::CVLDLK, "None");
    EXPECT_EQ(suites.flags.boolean(""), true);
    EXPECT_EQ(notice.queryItemValue("filename"), "");
    // One entry in all proves that no current action was stored beside the execution flag, which a
    // check of single keys could not show.
    EXPECT_EQ(suites.flags.dictionaryRepresentation().size(), 1);

    reset(arguments, Mode::CVLDLK, "None");
    EXPECT_TRUE(suites.flags.dictionaryRepresentation().isEmpty());
}

TEST_F(IntegrationAppFlags, InsertLinkLeavesItsCurrentFlagBehind)
{
    ASSERT_TRUE(watcher.listening);
    const QStringList arguments = launch({"InsertLink", "x", "Word"});
    setAndReceive(arguments, Mode::InsertLink, "Word");
    reset(arguments, Mode::InsertLink, "Word");
    EXPECT_FALSE(suites.flags.value("WordAction"));
    // Unlike the reset after a save, this one takes away the execution flag only; the title stays
    // under the current key.
    EXPECT_EQ(suites.flags.string("currentWordAction"), "Insert Link");
}

struct DocumentNameCase {
    const char* name;
    Mode mode;
    QStringList arguments;
    // No value means that the mode or the length of the arguments gives no document name.
    std::optional<QString> expected;
};

void PrintTo(const DocumentNameCase& row, std::ostream* out)
{
    *out << row.name;
}

class DocumentNameTable : public testing::TestWithParam<DocumentNameCase> {};

TEST_P(DocumentNameTable, ReadsTheModesArgument)
{
    EXPECT_EQ(ActionFlags::documentName(GetParam().mode, GetParam().arguments), GetParam().expected);
}

// The mode picks the position, and only the last part of the path is kept. A save reads argument
// 4: SaveTooShort ends at index 3 and so gives nothing. A save with sync reads argument 3. Open
// gives nothing although its argument 4 holds a path, so the position alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    IntegrationAppFlags, DocumentNameTable,
    testing::Values(
        DocumentNameCase{"SaveArgumentFour", Mode::Save, launch({"Save", "a", "Word", "/d/Report.docx"}),
                         "Report.docx"},
        DocumentNameCase{"SaveTooShort", Mode::Save, launch({"Save", "a", "Word"}), std::nullopt},
        DocumentNameCase{"NewVersion", Mode::SaveNewVersion, launch({"SaveNewVersion", "a", "Word", "/d/x.xlsx"}),
                         "x.xlsx"},
        DocumentNameCase{"SaveAndSyncArgumentThree", Mode::SaveAndSync, launch({"SaveAndSync", "Word", "/d/s.docx"}),
                         "s.docx"},
        DocumentNameCase{"OpenHasNone", Mode::Open, launch({"Open", "a", "Word", "/d/o.docx"}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
