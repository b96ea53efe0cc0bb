/*
 * Sets up the window around its view controller and routes the menu entries to the delegate's
 * static handlers. The entries carry tags as their data, which is how a handler tells which one
 * was triggered. Showing and closing the window are passed on to the view controller.
 */
#include "MainWindow.h"

#include "AppDelegate.h"
#include "ViewController.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>

// The window is the view controller's parent, so Qt deletes it with the window and the plain
// pointer needs no delete.
MainWindow::MainWindow(std::unique_ptr<ReachabilityMonitor> reachability)
    : m_viewController(new ViewController(std::move(reachability), this))
{
    setCentralWidget(m_viewController);
    addMenus();
}

MainWindow::~MainWindow() = default;

void MainWindow::addMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* close = file->addAction(tr("Close Window"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    QAction* machine = view->addAction(QString());
    // Starts as an empty, disabled entry: a label that is found by its tag to be filled in.
    machine->setData(ViewController::machineDescriptionTag);
    machine->setEnabled(false);
    QAction* refresh = view->addAction(tr("Refresh Page"));
    refresh->setData(ViewController::refreshPageTag);
    refresh->setShortcut(QKeySequence::Refresh);
    connect(refresh, &QAction::triggered, refresh, [refresh] { AppDelegate::onRefreshPageHandler(refresh); });
    QAction* closeView = view->addAction(tr("Close Current View"));
    closeView->setData(ViewController::closeCurrentViewTag);
    closeView->setVisible(false);
    connect(closeView, &QAction::triggered, closeView,
            [closeView] { AppDelegate::closeCurrentViewHandler(closeView); });
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window can be shown many times; the exchange lets only the first showing reach the view
    // controller.
    if (!std::exchange(m_appeared, true))
        m_viewController->viewWillAppear();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    m_viewController->windowShouldClose();
    event->accept();
}
