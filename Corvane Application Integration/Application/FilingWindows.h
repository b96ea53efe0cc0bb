#pragma once

#include "Delegate/IntegrationWindows.h"

#include <memory>

class ViewController;

// The filing windows of the application: a window mode's launch opens the
// filing window, which goes when the event loop ends, while the application
// and its web engine are still there.
class FilingWindows : public IntegrationWindows {
public:
    FilingWindows();
    ~FilingWindows() override;

    bool showMainWindow(Common& common) override;

private:
    std::unique_ptr<ViewController> m_mainWindow;
};
