#include "AppViewController.h"

#include "AdminAuthorizer.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Foundation/Localization.h"
#include "Session/Global.h"
#include "UninstallerTexts.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Texts = UninstallerTexts;

AppViewController::AppViewController(std::shared_ptr<AdminAuthorizer> authorizer)
    : m_authorizer(std::move(authorizer))
{
    setObjectName(QStringLiteral("AppViewController"));
    setWindowTitle(Constants::CorvaneUninstallTitle());
    resize(560, 380);

    outputField = new QTextEdit(this);
    outputField->setObjectName(QStringLiteral("outputField"));
    outputField->setReadOnly(true);
    outputField->setAcceptRichText(false);
    progressIndicator = new QProgressBar(this);
    progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    // Busy until the helper has said how many tasks there are.
    progressIndicator->setRange(0, 0);
    UpdateLabel = new QLabel(this);
    UpdateLabel->setObjectName(QStringLiteral("UpdateLabel"));
    UpdateLabel->setTextFormat(Qt::PlainText);
    runButton = new QPushButton(localized(Texts::Cancel), this);
    runButton->setObjectName(QStringLiteral("runButton"));
    connect(runButton, &QPushButton::clicked, this, &AppViewController::startRollBack);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(UpdateLabel, 1);
    buttons->addWidget(runButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(outputField, 1);
    layout->addWidget(progressIndicator);
    layout->addLayout(buttons);

    // The user's Quit command, which the termination protocol answers.
    auto* quit = new QAction(this);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, [this] { terminateApplication(); });
    addAction(quit);
}

AppViewController::~AppViewController() = default;

void AppViewController::closeEvent(QCloseEvent* event)
{
    if (!windowShouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // The last window is gone: the program ends with it.
    terminateApplication();
}

bool AppViewController::windowShouldClose()
{
    userIntiatedQuit = false;
    return quitCalled();
}

void AppViewController::terminateApplication()
{
    if (m_terminationRequest)
        m_terminationRequest();
}

void AppViewController::endProgram()
{
    userIntiatedQuit = false;
    m_endsByItself = true;
    terminateApplication();
}

bool AppViewController::runsOrRollsBack() const { return m_helperConfirmed && !m_settled && !m_ending; }

bool AppViewController::quitCalled()
{
    // Once the run is settled there is nothing left to undo: the program may go.
    if (m_settled)
        return true;
    holdForWindowCloseAction = true;
    const AlertAction answer =
        CorvaneAlert::showAlert(localized(Texts::QuitQuestion), {localized(Texts::Yes), localized(Texts::No)},
                                AlertStyle::Warning, Constants::CorvaneUninstallTitle(), AlertAction::FirstButton);
    if (answer != AlertAction::FirstButton) {
        holdForWindowCloseAction = false;
        // The rollback never pauses, and a run whose request is still out goes
        // on with its reply; only a run that stopped at the question resumes here.
        if (!isRollBackRunning && !m_runRequestPending && totalNumberOfTasks > 0)
            RunTasks(currentRunningTaskNumber);
        return false;
    }
    runButton->setEnabled(false);
    // Quitting during the run means undoing it, and the program stays until
    // the rollback ends, which then ends it: a rollback left half way would
    // leave the suite half removed.
    if (!isRollBackRunning)
        rollBack();
    return false;
}

void AppViewController::startRollBack()
{
    if (runButton->text() == localized(Texts::Done)) {
        endProgram();
        return;
    }
    if (holdForWindowCloseAction)
        return;
    runButton->setEnabled(false);
    rollBack();
}

void AppViewController::appendOutput(const QString& text)
{
    QTextCursor end = outputField->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    outputField->setTextCursor(end);
    outputField->ensureCursorVisible();
}

void AppViewController::showAlert(const QString& informativeText, AlertStyle style)
{
    CorvaneAlert::showAlert(informativeText, {localized(Texts::OK)}, style,
                            Constants::CorvaneUninstallTitle(), AlertAction::FirstButton);
}
