#pragma once

#include <QMainWindow>

#include <memory>

class ReachabilityMonitor;
class ViewController;

// The web shell's window: the view controller over its whole area, and the
// menus. "View" holds the machine's description, "Refresh Page" and "Close
// Current View" (shown while a pop-up is), each found by its tag as its data.
// Closing the window, by its button or the menu, ends the program.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(std::unique_ptr<ReachabilityMonitor> reachability);
    ~MainWindow() override;

    ViewController* viewController() const { return m_viewController; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void addMenus();

    ViewController* m_viewController = nullptr;
    bool m_appeared = false;
};
