#pragma once

#include "ProbeDelegate.h"

#include <memory>

class QWebEnginePage;
class QWidget;

// The probe of the start-up tests as a program with windows. At its launch it
// also prints which presenters the framework's ports hold:
//     ports <alerts> <folder chooser> <sign-in windows>
// and, once a web page of its own has loaded, "web page loaded". It then shows
// a window of its own and closes it: "window closed".
class WindowedProbeDelegate : public ProbeDelegate {
public:
    WindowedProbeDelegate();
    ~WindowedProbeDelegate() override;

    void applicationDidFinishLaunching() override;

private:
    void showAndCloseAWindow();

    std::unique_ptr<QWebEnginePage> m_page;
    std::unique_ptr<QWidget> m_window;
};
