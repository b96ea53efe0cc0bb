/*
 * Checks what Common reads out of the launch arguments: mode, process and action name,
 * applications, flags and paths. A table pairs argument lists with the full set of answers, and
 * one helper compares them all, so a row also shows which answers stay neutral. Entry 0 is the
 * program path, and the number of entries decides which answers are filled at all.
 */
#include "Common/Common.h"

#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral("/opt/corvane/bin/corvane-integration");

struct Expected {
    Mode mode;
    // The fourth entry if there is one, so a draft gives "Draft" and not "AppleMail".
    // InsertAttachment with three entries gives the third; the remaining rows give "activate".
    QString processName;
    // Needs four entries, except for InsertAttachment. Thus "Save" with only a path still answers
    // "activate", although its mode is Save.
    QString actionName;
    ApplicationType activeApplication;
    // Set only for "pdf" in lower case; "PDF" gives the same active application but leaves this
    // false.
    bool pdfAction;
    // Needs the exact spelling "Draft" in the fourth entry.
    bool draftWindow;
    // Read from the fifth entry without regard to case: "adobereader" gives AdobeReader.
    ApplicationType apptypePDF;
    // The second entry as it was typed, known mode or not, but only from three entries on. With
    // two entries this and the query stay empty.
    QString commandType;
    QString inputQuery;
    QString checkOutPath;
};

struct LaunchCase {
    const char* name;
    // No list at all is a case of its own, apart from a list without entries; both have to give
    // the neutral answers.
    std::optional<QStringList> arguments;
    Expected expected;
};

// The answers of a launch that names nothing usable, and also the state that clear() has to
// restore.
const Expected kNeutral{Mode::CVLDLK, "activate", "activate", ApplicationType::None, false, false,
                        ApplicationType::None, "", "", ""};

void expectAnswers(const Common& common, const Expected& expected)
{
    EXPECT_EQ(common.getMode(), expected.mode);
    EXPECT_EQ(common.getProcessName(), expected.processName);
    EXPECT_EQ(common.getActionName(), expected.actionName);
    EXPECT_EQ(common.getActiveApplication(), expected.activeApplication);
    EXPECT_EQ(common.isPDFAction(), expected.pdfAction);
    EXPECT_EQ(common.isDraftWindow(), expected.draftWindow);
    EXPECT_EQ(common.getApptypePDF(), expected.apptypePDF);
    const Common::CVLInputParameters input = common.getCVLInputParameters();
    EXPECT_EQ(input.commandType, expected.commandType);
    EXPECT_EQ(input.inputQuery, expected.inputQuery);
    EXPECT_EQ(common.getCheckOutDocumentPath(), expected.checkOutPath);
}

}  // namespace

TEST(CommonLaunchContext, EachLaunchArgumentListGivesItsAnswers)
{
    using enum ApplicationType;
    // Mode words are matched with their case, application names without: "open" falls back to
    // CVLDLK, while "pages" still gives Pages. The client also depends on the mode, as AppleMail
    // is recognised for InsertAttachment but gives None for Open.
    const LaunchCase cases[] = {
        {"no argument list", std::nullopt, kNeutral},
        {"empty list", QStringList{}, kNeutral},
        {"program path only", QStringList{kProgram}, kNeutral},
        {"save new version from Word", QStringList{kProgram, "SaveNewVersion", "/u/Report.docx", "Word"},
         {Mode::SaveNewVersion, "Word", "SaveNewVersion", Word, false, false, None, "SaveNewVersion",
          "/u/Report.docx", ""}},
        {"insert attachment from Outlook", QStringList{kProgram, "InsertAttachment", "OutlookMail"},
         {Mode::InsertAttachment, "OutlookMail", "InsertAttachment", OutlookMail, false, false, None,
          "InsertAttachment", "OutlookMail", ""}},
        {"insert attachment without client", QStringList{kProgram, "InsertAttachment"},
         {Mode::InsertAttachment, "activate", "InsertAttachment", None, false, false, None, "", "", ""}},
        {"insert attachment from a draft", QStringList{kProgram, "InsertAttachment", "AppleMail", "Draft"},
         {Mode::InsertAttachment, "Draft", "InsertAttachment", AppleMail, false, true, None, "InsertAttachment",
          "AppleMail", ""}},
        {"open from pages in lower case", QStringList{kProgram, "Open", "pages"},
         {Mode::Open, "activate", "activate", Pages, false, false, None, "Open", "pages", ""}},
        {"open from Apple Mail", QStringList{kProgram, "Open", "AppleMail"},
         {Mode::Open, "activate", "activate", None, false, false, None, "Open", "AppleMail", ""}},
        {"pdf action", QStringList{kProgram, "Save", "/u/a.pdf", "pdf", "adobereader"},
         {Mode::Save, "pdf", "Save", pdf, true, false, AdobeReader, "Save", "/u/a.pdf", "/u/a.pdf"}},
        {"PDF in capitals", QStringList{kProgram, "Save", "/u/a.pdf", "PDF", "Preview"},
         {Mode::Save, "PDF", "Save", pdf, false, false, Preview, "Save", "/u/a.pdf", "/u/a.pdf"}},
        {"draft in lower case", QStringList{kProgram, "InsertAttachment", "AppleMail", "draft"},
         {Mode::InsertAttachment, "draft", "InsertAttachment", AppleMail, false, false, None, "InsertAttachment",
          "AppleMail", ""}},
        {"save with three entries", QStringList{kProgram, "Save", "/u/a.docx"},
         {Mode::Save, "activate", "activate", None, false, false, None, "Save", "/u/a.docx", ""}},
        {"mode in lower case", QStringList{kProgram, "open", "Word"},
         {Mode::CVLDLK, "activate", "activate", None, false, false, None, "open", "Word", ""}},
        {"Cvldlk", QStringList{kProgram, "Cvldlk"}, kNeutral},
        {"unknown word", QStringList{kProgram, "Frobnicate", "x", "y"},
         {Mode::CVLDLK, "y", "Frobnicate", None, false, false, None, "Frobnicate", "x", ""}},
        {"save and sync", QStringList{kProgram, "SaveAndSync", "/u/saved.docx", "/u/Report (1.v1).docx"},
         {Mode::SaveAndSync, "/u/Report (1.v1).docx", "SaveAndSync", None, false, false, None, "SaveAndSync",
          "/u/saved.docx", ""}},
    };
    for (const LaunchCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The count is taken from the list, so the two always agree; it is 0 where there is no
        // list.
        const Common common(row.arguments ? std::int32_t(row.arguments->size()) : 0, row.arguments);
        expectAnswers(common, row.expected);
    }
}

TEST(CommonLaunchContext, AfterClearEveryAnswerIsThatOfALaunchWithoutArguments)
{
    // Before clear() each answer except the draft flag differs from the neutral one, so a field
    // that was left over would show.
    Common common(5, QStringList{kProgram, "Save", "/u/a.pdf", "pdf", "AdobeReader"});
    common.clear();
    expectAnswers(common, kNeutral);
}

TEST(CommonLaunchContext, TheCheckOutPathNeedsFiveEntries)
{
    // Four entries give no path. With five the answer is the third entry, "/u/a.docx", and not the
    // fifth.
    EXPECT_EQ(Common(4, QStringList{kProgram, "Save", "/u/a.docx", "Word"}).getCheckOutDocumentPath(), "");
    EXPECT_EQ(Common(5, QStringList{kProgram, "Save", "/u/a.docx", "Word", "/u/b.docx"}).getCheckOutDocumentPath(),
              "/u/a.docx");
}
