#pragma once

#include "Delegate/IntegrationWindows.h"

#include <memory>

class QWidget;

// The filing windows of the application: a window mode's launch opens the
// filing window, the attachment mode the attachment dialog; the window goes
// when the event loop ends, while the application and its web engine are still there.
class FilingWindows : public IntegrationWindows {
public:
    // The function of the windows' library that makes them (DeferredFilingWindows).
    static constexpr const char* entry = "corvane_filing_windows";

    FilingWindows();
    ~FilingWindows() override;

    bool showMainWindow(Common& common) override;
    bool showSelectAndSaveWindow(Common& common) override;

private:
    // Shows the launch's window and keeps it until the application ends.
    void present(std::unique_ptr<QWidget> window);

    std::unique_ptr<QWidget> m_window;
};
