/*
 * Gives the check-in window tests a signed-in session, an agent delegate that opens the window,
 * and an alert presenter that records questions and gives queued answers. A test usually prepares
 * a failed check-in, opens the window, arranges the answers to coming dialogs and then presses a
 * row's button. The answers have to be in place first, because the press does not return until the
 * dialogs it opens have ended.
 */
#pragma once

#include "AgentWindowFactory.h"
#include "AppDelegate.h"
#include "CheckInDocumentsViewController.h"
#include "ConflictOptionsViewController.h"
#include "CorvaneTableCellView.h"

#include "EngineServerFixture.h"
#include "Support/RecordingAlertPresenter.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>

namespace CheckInWindowFixture {

using namespace EngineServerFixture;

class NoMenu : public StatusMenu {
public:
    MacMenuItem userAction() const override { return MacMenuItem::None; }
    void setUserAction(MacMenuItem) override {}
    void performAction() override {}
};

// The check-in window as the agent opens it from its registry, against the
// test server, with the document checked out to JDOE.
class CheckInWindowTest : public EngineServerTest {
protected:
    void SetUp() override
    {
        EngineServerTest::SetUp();
        // Retries check the edits in as a new version.
        Global::setCheckInOptionsType(CheckInOptions::NewVersion);
        Global::handOverSession();
    }

    void TearDown() override
    {
        // The choice is set through a static call and may hold references to a test's local
        // variables, so it must not outlive the test.
        CheckInRowDialogs::setParentFolderChoice({});
        EngineServerTest::TearDown();
    }

    // Finds the window among the application's top-level widgets after the delegate has shown it.
    // Opening it a second time gives the same window with its list read again; null means that
    // none was found.
    CheckInDocumentsViewController* openWindow()
    {
        delegate.showCheckInDocumentsView(&menu);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<CheckInDocumentsViewController*>(widget))
                return window;
        }
        return nullptr;
    }

    // The local copy edited after a check-in that failed with `status`.
    void failedCheckIn(Persistentresult status, const QString& message = QString())
    {
        checkOutLocalCopy();
        editLocalCopy();
        ASSERT_TRUE(PersistentController::updatePersistent(
            DocumentID, {{rawValue(PersistentAttribute::currentstatus), rawValue(status)},
                         {rawValue(PersistentAttribute::failedmessage), message}}));
    }

    // Answers the conflict options dialog once it runs: `choose` picks a choice, then OK.
    void answerConflictDialog(const std::function<QRadioButton*(ConflictOptionsViewController&)>& choose)
    {
        // The dialog runs its own event loop inside the button press, so a timer has to reach it
        // from within. Ticks that find no conflict dialog, or another modal widget, do nothing and
        // wait for the next.
        dialogAnswer.setInterval(20);
        QObject::connect(&dialogAnswer, &QTimer::timeout, [this, choose] {
            auto* dialog = qobject_cast<ConflictOptionsViewController*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialogAnswer.stop();
            ++dialogsAnswered;
            choose(*dialog)->click();
            dialog->okButton()->click();
        });
        dialogAnswer.start();
    }

    static void press(CheckInDocumentsViewController& window, int row)
    {
        window.cellAt(row)->actionButton()->click();
    }

    bool trashInfoNames(const QString& path) const
    {
        // The trash keeps the original path percent-encoded with its slashes left as they are, so
        // a space in the name is looked for as %20.
        const QByteArray info =
            CorvaneTest::readBytes(Folders::trashInfo() + '/' + QFileInfo(path).fileName() + ".trashinfo");
        return info.contains("Path=" + QUrl::toPercentEncoding(path, "/"));
    }

    // Declared before the delegate, which holds its address, so that it is built earlier and
    // destroyed later.
    AgentWindowFactory windows;
    AppDelegate delegate{nullptr, &windows};
    NoMenu menu;
    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> alerts = CorvaneTest::RecordingAlertPresenter::install();
    QTimer dialogAnswer;
    int dialogsAnswered = 0;
};

}  // namespace CheckInWindowFixture
