/*
 * Exercises the dialog that asks how a conflicting check-in is to be saved. Tests that need an
 * answer go through runDialog(), which fills the dialog, starts its modal loop and lets a callback
 * click or close it from inside that loop; the response from exec() and the choice read afterwards
 * are then compared. Tests about the texts call setDocumentInfo() alone and read the labels
 * without starting the loop.
 */
#include "ConflictOptionsViewController.h"

#include "Support/ShownText.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Option = Constants::ResolveConflictOption;

// The dialog as the row runs it: modal, filled, ended by `end` once it runs.
int runDialog(ConflictOptionsViewController& dialog, Option restriction,
              const std::function<void(ConflictOptionsViewController&)>& end)
{
    dialog.setModalWindow(true);
    dialog.setDocumentInfo(QIcon(), "Report.docx", "v2 | #1234 | JDOE | 05/03/24 | 17.0 bytes", restriction);
    // exec() blocks until the dialog ends, so the ending has to be queued before it; the zero
    // timer fires once the dialog's event loop turns. An `end` that does not finish the dialog
    // would leave the test waiting in exec().
    QTimer::singleShot(0, &dialog, [&dialog, end] { end(dialog); });
    return dialog.exec();
}

TEST(ConflictOptionsDialog, TheRestrictionDecidesWhichSavingChoicesCanBePicked)
{
    struct Case {
        const char* name;
        Option restriction;
        bool newDocument;
        bool newVersion;
        CheckInOptions preselected;
    };
    // With both choices allowed the new document is preselected. Where just a new version is
    // allowed the preselection moves there, so a plain OK does not hand back a disabled choice.
    const Case cases[] = {
        {"NewDocument", Option::NewDocument, true, false, CheckInOptions::NewDocument},
        {"NewVersion", Option::NewVersion, false, true, CheckInOptions::NewVersion},
        {"Both", Option::NewDocumentAndNewVersion, true, true, CheckInOptions::NewDocument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConflictOptionsViewController dialog;
        const int response =
            runDialog(dialog, c.restriction, [](ConflictOptionsViewController& shown) { shown.okButton()->click(); });
        EXPECT_EQ(response, ConflictOptionsViewController::OKResponse);
        EXPECT_EQ(dialog.radioButtonNewDocument()->isEnabled(), c.newDocument);
        EXPECT_EQ(dialog.radioButtonNewVersion()->isEnabled(), c.newVersion);
        // Discarding stays possible under each restriction in the table.
        EXPECT_TRUE(dialog.radioButtonDiscardChanges()->isEnabled());
        EXPECT_EQ(dialog.getCheckInOption(), c.preselected) << "OK without another choice";
    }
}

// The name is the document's on the server and the details carry the
// server's texts: markup in them is shown as written, in the labels and their tooltips.
TEST(ConflictOptionsDialog, ShowsTheDocumentAsWrittenWhateverMarkupItHolds)
{
    // Qt guesses whether a tooltip or an automatic-format label holds rich text. Taken as markup,
    // this name would read Budget.xlsx with its tags gone, and the comparisons below would fail.
    const QString name = "<h1>Budget</h1>.xlsx";
    const QString details = "v2 | <b>#1234</b> | JDOE";
    ConflictOptionsViewController dialog;
    dialog.setDocumentInfo(QIcon(), name, details, Option::NewDocumentAndNewVersion);

    // The labels are searched by type through the whole widget tree, so the test does not depend
    // on the layout. Further labels do no harm, since the lists are only asked whether they
    // contain the two texts.
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    QStringList shown;
    QStringList tips;
    for (const QLabel* label : labels) {
        shown << CorvaneTest::shownText(*label);
        tips << CorvaneTest::shownToolTip(label->toolTip());
    }
    EXPECT_TRUE(shown.contains(name)) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(details)) << shown.join(" | ").toStdString();
    EXPECT_TRUE(tips.contains(name)) << tips.join(" | ").toStdString();
    EXPECT_TRUE(tips.contains(details)) << tips.join(" | ").toStdString();
}

TEST(ConflictOptionsDialog, OKHandsBackTheChoiceAndEveryOtherEndingStops)
{
    struct Case {
        const char* name;
        std::function<void(ConflictOptionsViewController&)> end;
        int response;
        CheckInOptions option;
    };
    // Response and choice are independent: after Escape the radio button clicked before still
    // reads IgnoreChanges although the response is Stop, so a caller has to look at the response
    // first. CloseBox and Cancel touch no radio button and therefore report the preselected
    // NewDocument.
    const QList<Case> cases = {
        {"DiscardThenOK",
         [](ConflictOptionsViewController& d) {
             d.radioButtonDiscardChanges()->click();
             d.okButton()->click();
         },
         ConflictOptionsViewController::OKResponse, CheckInOptions::IgnoreChanges},
        {"NewVersionThenOK",
         [](ConflictOptionsViewController& d) {
             d.radioButtonNewVersion()->click();
             d.okButton()->click();
         },
         ConflictOptionsViewController::OKResponse, CheckInOptions::NewVersion},
        {"Escape",
         [](ConflictOptionsViewController& d) {
             d.radioButtonDiscardChanges()->click();
             QTest::keyClick(&d, Qt::Key_Escape);
         },
         ConflictOptionsViewController::StopResponse, CheckInOptions::IgnoreChanges},
        {"CloseBox", [](ConflictOptionsViewController& d) { d.close(); }, ConflictOptionsViewController::StopResponse,
         CheckInOptions::NewDocument},
        {"Cancel",
         [](ConflictOptionsViewController& d) {
             // Cancel is found by its caption. If no button bore that text nothing would be
             // clicked, and the dialog would keep running.
             for (QPushButton* button : d.findChildren<QPushButton*>()) {
                 if (button->text() == "Cancel")
                     button->click();
             }
         },
         ConflictOptionsViewController::StopResponse, CheckInOptions::NewDocument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConflictOptionsViewController dialog;
        EXPECT_EQ(runDialog(dialog, Option::NewDocumentAndNewVersion, c.end), c.response);
        EXPECT_EQ(dialog.getCheckInOption(), c.option);
    }
}

TEST(ConflictOptionsDialog, LongNamesAreShortenedAndTheToolTipKeepsThemWhole)
{
    for (const int length : {48, 49}) {
        SCOPED_TRACE(length);
        const QString name(length, u'n');
        ConflictOptionsViewController dialog;
        dialog.setDocumentInfo(QIcon(), name, "info", Option::NewDocument);
        // 48 characters is the longest name shown whole; at 49 the label holds the first 48 and
        // three dots, 51 characters in all.
        EXPECT_EQ(dialog.documentName()->text(), length == 48 ? name : name.left(48) + "...");
        EXPECT_EQ(dialog.documentName()->toolTip(), name);
        EXPECT_EQ(dialog.documentInfo()->text(), "info");
        EXPECT_EQ(dialog.documentInfo()->toolTip(), "info");
    }
}

}  // namespace
