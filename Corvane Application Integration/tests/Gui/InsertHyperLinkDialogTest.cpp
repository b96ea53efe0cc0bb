/*
 * Runs the hyperlink dialog modally, as the program's user would meet it, and checks the response
 * code and the text it hands back. Because exec() blocks, the user's part is queued beforehand and
 * runs inside the dialog's own event loop.
 */
#include "Application/InsertHyperLinkViewController.h"

#include "Support/WindowShown.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kLink = QStringLiteral("cvl://dms=h&&lib=LIB&&num=123&&ver=5");

// Runs the dialog for the link and the name as the selection gives them;
// `answer` acts once the dialog is shown, as the user would.
int runDialog(InsertHyperLinkViewController& dialog, const std::function<void()>& answer)
{
    dialog.setCVL(kLink);
    dialog.setDisplayText("Offer");
    // Fires once exec() processes events. The captured references stay valid because exec()
    // returns only after the answer has closed the dialog; an answer that leaves it open would
    // hang the test.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(CorvaneTest::waitUntilExposed(&dialog));
        answer();
    });
    return dialog.exec();
}

TEST(InsertHyperLinkDialog, ShowsTheLinkUneditableAndConfirmsTheTrimmedText)
{
    InsertHyperLinkViewController dialog;

    const int response = runDialog(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), "Insert Corvane Hyperlink");
        EXPECT_EQ(dialog.addressTextField()->text(), kLink);
        EXPECT_EQ(dialog.addressTextField()->toolTip(), kLink);
        EXPECT_FALSE(dialog.addressTextField()->isEnabled());
        EXPECT_EQ(dialog.displayTextField()->selectedText(), "Offer");
        // Typing replaces the proposed text.
        QTest::keyClicks(dialog.displayTextField(), "  Q1  offer  ");
        // The field keeps the text as typed; only DisplayText() trims it, at the ends, so the two
        // spaces inside "Q1  offer" survive.
        EXPECT_EQ(dialog.displayTextField()->text(), "  Q1  offer  ");
        dialog.okButton()->click();
    });

    EXPECT_EQ(response, InsertHyperLinkViewController::OKResponse);
    EXPECT_EQ(dialog.DisplayText(), "Q1  offer");
}

TEST(InsertHyperLinkDialog, EveryOtherWayOutStopsIt)
{
    const struct {
        const char* name;
        std::function<void(InsertHyperLinkViewController&)> leave;
    } ways[] = {
        {"Escape", [](InsertHyperLinkViewController& d) { QTest::keyClick(d.displayTextField(), Qt::Key_Escape); }},
        {"Cancel",
         [](InsertHyperLinkViewController& d) {
             d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
         }},
        {"CloseButton", [](InsertHyperLinkViewController& d) { d.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A fresh dialog for each way, so no result or text carries over from the one before.
        InsertHyperLinkViewController dialog;

        EXPECT_EQ(runDialog(dialog, [&] { way.leave(dialog); }), InsertHyperLinkViewController::StopResponse);
        EXPECT_FALSE(dialog.isVisible());
    }
}

}  // namespace
