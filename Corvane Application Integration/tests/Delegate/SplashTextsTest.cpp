/*
 * Checks the texts chosen for the splash window from the start mode, the file names and the verb
 * of a link. Most checks are tables whose rows pair the input with the exact wording expected.
 * Where the text depends on a link, SplashTexts takes a callback, and the tests pass one that
 * returns a marker, so a row can show whether the callback's answer was used.
 */
#include "Delegate/SplashTexts.h"

#include <gtest/gtest.h>

namespace {

// Verbs are matched together with this prefix, so the verb table stores the bare command and the
// test puts the two together.
const QString kVerb = QStringLiteral("Corvane.cvCommands.");

struct AllowedCase {
    const char* name;
    QStringList filenames;
    bool expected;
};

void PrintTo(const AllowedCase& row, std::ostream* out)
{
    *out << row.name;
}

class OperationAllowedTable : public testing::TestWithParam<AllowedCase> {};

TEST_P(OperationAllowedTable, TellsLinksAndLinkFilesFromTheRest)
{
    EXPECT_EQ(SplashTexts::isOperationAllowed(GetParam().filenames), GetParam().expected);
}

// Blanks around "/L" are ignored and the extension is compared without regard to case. The first
// entry decides: an empty one is refused even though a .dlk file follows it.
INSTANTIATE_TEST_SUITE_P(
    IntegrationAppSplashTexts, OperationAllowedTable,
    testing::Values(AllowedCase{"LinkWithBlanks", {" /L \n", "cvl:dms=x"}, true},
                    AllowedCase{"LinkFileInCapitals", {"/tmp/Report.DLK"}, true},
                    AllowedCase{"OtherExtension", {"/tmp/Report.docx"}, false},
                    AllowedCase{"NoExtension", {"/tmp/Report"}, false},
                    AllowedCase{"EmptyList", {}, false},
                    AllowedCase{"EmptyFirst", {"", "/tmp/a.dlk"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ActionCase {
    const char* name;
    Mode mode;
    // Matters to Save, which then speaks of a PDF; the SaveNewVersion row sets it too and keeps
    // its usual text.
    bool pdf;
    QStringList filenames;
    QString expected;
};

void PrintTo(const ActionCase& row, std::ostream* out)
{
    *out << row.name;
}

class ActionTextTable : public testing::TestWithParam<ActionCase> {};

TEST_P(ActionTextTable, FollowsTheMode)
{
    const ActionCase& c = GetParam();
    // The marker "<link>" can come from nowhere but the callback, so a row expecting it proves
    // that the text was left to the link.
    EXPECT_EQ(SplashTexts::getActionText(c.mode, c.pdf, c.filenames, [] { return QStringLiteral("<link>"); }),
              c.expected);
}

// The arguments can outrank the mode: "/L" with a link gives the callback's text even under
// SaveAndSync. The reverse holds as well, since CVLDLK with a .dlk path instead of a link gives
// "Opening document...". Browse stands for the modes without a text of their own, which get the
// initializing text.
INSTANTIATE_TEST_SUITE_P(
    IntegrationAppSplashTexts, ActionTextTable,
    testing::Values(ActionCase{"NewVersion", Mode::SaveNewVersion, true, {"x"}, "Saving as new version..."},
                    ActionCase{"SavePdf", Mode::Save, true, {"x"}, "Saving document as PDF..."},
                    ActionCase{"NewDocument", Mode::SaveNewDocument, false, {"x"}, "Saving document..."},
                    ActionCase{"Open", Mode::Open, false, {"x"}, "Opening document..."},
                    ActionCase{"Link", Mode::CVLDLK, false, {"/L", "cvl:dms"}, "<link>"},
                    ActionCase{"LinkInAnotherMode", Mode::SaveAndSync, false, {"/L", "cvl:dms"}, "<link>"},
                    ActionCase{"LinkFile", Mode::CVLDLK, false, {"/tmp/a.dlk"}, "Opening document..."},
                    ActionCase{"SaveAndSync", Mode::SaveAndSync, false, {"SaveAndSync"}, "Save and sync changes..."},
                    ActionCase{"Attachments", Mode::SaveAttachments, false, {"x"}, "Saving attachments..."},
                    ActionCase{"Upload", Mode::UploadDocument, false, {"x"}, "Upload file..."},
                    ActionCase{"Uploads", Mode::UploadDocuments, false, {"x"}, "Upload files..."},
                    ActionCase{"Other", Mode::Browse, false, {"x"}, "Initializing application..."}),
    [](const auto& info) { return std::string(info.param.name); });

struct VerbCase {
    const char* verb;
    QString actionText;
    QString tag;
    // True for verbs whose link leads to a document name worth showing. The replies, the forward
    // and the read-only message have none.
    bool namesDocument;
};

void PrintTo(const VerbCase& row, std::ostream* out)
{
    *out << row.verb;
}

class VerbTable : public testing::TestWithParam<VerbCase> {};

TEST_P(VerbTable, GivesTextTagAndLookup)
{
    const VerbCase& c = GetParam();
    const QString verb = kVerb + QString::fromLatin1(c.verb);
    EXPECT_EQ(SplashTexts::actionTextOfVerb(verb), c.actionText);
    EXPECT_EQ(SplashTexts::getActionTag(verb), c.tag);
    EXPECT_EQ(SplashTexts::verbNamesDocument(verb), c.namesDocument);
}

// The last row shows the fallback for a verb without an entry: the initializing text, the tag
// "Open document" and no document name. A new verb needs a row with all three answers.
INSTANTIATE_TEST_SUITE_P(
    IntegrationAppSplashTexts, VerbTable,
    testing::Values(VerbCase{"WFileCheckinCmd", "Checking in a document...", "Checkout", true},
                    VerbCase{"WFileCheckoutCmd", "Checking out a document...", "Checkout", true},
                    VerbCase{"WShellFileOpenCmd", "Opening document...", "Open document", true},
                    VerbCase{"WSendLinkCmd", "Sending link...", "Send Link", true},
                    VerbCase{"WSendCopyCmd", "Sending document...", "Send Document", true},
                    VerbCase{"WSendCopyAndLinkCmd", "Sending link and document...", "Send Both", true},
                    VerbCase{"WReplyCmd", "Replying to message...", "Reply To", false},
                    VerbCase{"WReplyAllCmd", "Replying to all...", "Reply All", false},
                    VerbCase{"WForwardCmd", "Forwarding message...", "Forward", false},
                    VerbCase{"WFileOpenEMLReadonlyCmd", "Opening message...", "OpenEML", false},
                    VerbCase{"WShellFilePrintCmd", "Printing Document...", "Print", true},
                    VerbCase{"WWebDownloadCmd", "Downloading Document...", "Download", true},
                    VerbCase{"WTakeOfflineCmd", "Initializing application...", "Open document", false}),
    [](const auto& info) { return std::string(info.param.verb); });

TEST(IntegrationAppSplashTexts, AVerbWithoutItsPrefixIsUnknown)
{
    // Neither a missing prefix nor one in lower case is matched, so both calls end in the fallback
    // values of the verb table.
    EXPECT_EQ(SplashTexts::actionTextOfVerb("WFileCheckoutCmd"), "Initializing application...");
    EXPECT_EQ(SplashTexts::getActionTag("corvane.cvcommands.WFileCheckoutCmd"), "Open document");
}

TEST(IntegrationAppSplashTexts, LongBaseNamesAreCutAfterFiftyCharacters)
{
    const QString fifty(50, u'a');
    // The limit counts the base name without its extension. Fifty letters stay whole; with a
    // fifty-first, the first fifty are kept and "~" marks the cut before ".pdf".
    EXPECT_EQ(SplashTexts::shownFileName(fifty, "pdf"), fifty + ".pdf");
    EXPECT_EQ(SplashTexts::shownFileName(fifty + "b", "pdf"), fifty + "~.pdf");
    EXPECT_EQ(SplashTexts::shownFileNameOfPath("/d/Quarterly report.docx"), "Quarterly report.docx");
    // The last dot separates the extension, so the dot in "v1.2" stays part of the base name.
    EXPECT_EQ(SplashTexts::shownFileNameOfPath("/d/v1.2 plan.docx"), "v1.2 plan.docx");
    EXPECT_EQ(SplashTexts::shownFileNameOfPath("/d/README"), "README.");
}

struct FileNameCase {
    const char* name;
    Mode mode;
    QStringList filenames;
    QString expected;
};

void PrintTo(const FileNameCase& row, std::ostream* out)
{
    *out << row.name;
}

class FileNameTable : public testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameTable, ShowsTheModesDocument)
{
    const FileNameCase& c = GetParam();
    // As with the action text, the marker shows that the name came from the callback and not from
    // the list.
    EXPECT_EQ(SplashTexts::getFileName(c.mode, c.filenames, [] { return QStringLiteral("<link document>"); }),
              c.expected);
}

// With two entries the second is the path, as the first may be a mode word such as "SaveAndSync";
// a single entry is taken as the path itself. An empty list gives an empty name when saving, yet a
// link still asks the callback, because its name does not come from the list. Open shows no name
// even when a path is there.
INSTANTIATE_TEST_SUITE_P(
    IntegrationAppSplashTexts, FileNameTable,
    testing::Values(FileNameCase{"SaveOnePath", Mode::Save, {"/d/Quarterly report.docx"}, "Quarterly report.docx"},
                    FileNameCase{"SecondElementWins", Mode::SaveAndSync, {"SaveAndSync", "/d/b.xlsx"}, "b.xlsx"},
                    FileNameCase{"Upload", Mode::UploadDocuments, {"/d/c.pdf"}, "c.pdf"},
                    FileNameCase{"SaveWithoutPath", Mode::Save, {}, ""},
                    FileNameCase{"Link", Mode::CVLDLK, {"/L", "cvl:dms=x"}, "<link document>"},
                    FileNameCase{"LinkWithoutList", Mode::CVLDLK, {}, "<link document>"},
                    FileNameCase{"OpenShowsNone", Mode::Open, {"/d/o.docx"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
