#include "UI/WindowedProgramStartup.h"

#include "Program/ProgramStartup.h"
#include "UI/QtAlertPresenter.h"
#include "UI/QtFolderChooser.h"
#include "UI/QtSignInWindows.h"
#include "UI/WebEngineEnvironment.h"

#include <QApplication>

#include <memory>

int WindowedProgramStartup::run(int& argc, char** argv, const ProgramDescription& program, ProgramDelegate& delegate)
{
    return runWith<QApplication>(argc, argv, program, delegate);
}

void WindowedProgramStartup::prepareEnvironment()
{
    ProgramStartup::prepareProcess();
    WebEngineEnvironment::prepare();
}

int WindowedProgramStartup::runIn(QApplication& application, const ProgramDescription& program,
                                  ProgramDelegate& delegate)
{
    // The programs end only through ApplicationTerminator: a sign-in window or
    // an alert that closes before the first window of the action opens must not
    // end the action with it.
    application.setQuitOnLastWindowClosed(false);
    return ProgramStartup::runIn(application, program, delegate, installWindowPorts);
}

void WindowedProgramStartup::installWindowPorts()
{
    AlertPresenter::install(std::make_shared<QtAlertPresenter>());
    FolderChooser::install(std::make_shared<QtFolderChooser>());
    QtSignInWindows::install();
}
