/*
 * Opens the one window of a launch and holds it until the application quits. Each show function
 * builds its window, runs its viewDidLoad() and only then hands it to present().
 */
#include "Application/FilingWindows.h"

#include "Application/SelectAndSaveViewController.h"
#include "Application/ViewController.h"

#include <QCoreApplication>

FilingWindows::FilingWindows() = default;

FilingWindows::~FilingWindows() = default;

// The windows read the launch through helpers of their own.
bool FilingWindows::showMainWindow(Common&)
{
    auto window = std::make_unique<ViewController>();
    window->viewDidLoad();
    present(std::move(window));
    return true;
}

bool FilingWindows::showSelectAndSaveWindow(Common&)
{
    auto dialog = std::make_unique<SelectAndSaveViewController>();
    dialog->viewDidLoad();
    present(std::move(dialog));
    return true;
}

// A second call destroys the window held before.
void FilingWindows::present(std::unique_ptr<QWidget> window)
{
    m_window = std::move(window);
    // The lambda uses this object, which must therefore still exist when the application announces
    // its end.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                     [this] { m_window.reset(); });
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// C linkage keeps the name unmangled, so it can be looked up by the text in `entry`. The caller
// owns the object returned.
extern "C" Q_DECL_EXPORT IntegrationWindows* corvane_filing_windows()
{
    return new FilingWindows;
}
