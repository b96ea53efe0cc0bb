#include "Application/FilingWindows.h"

#include "Application/ViewController.h"

#include <QCoreApplication>

FilingWindows::FilingWindows() = default;

FilingWindows::~FilingWindows() = default;

// The window reads the launch through a helper of its own.
bool FilingWindows::showMainWindow(Common&)
{
    m_mainWindow = std::make_unique<ViewController>();
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                     [this] { m_mainWindow.reset(); });
    m_mainWindow->viewDidLoad();
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    return true;
}
