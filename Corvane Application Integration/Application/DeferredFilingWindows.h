#pragma once

#include "Delegate/IntegrationWindows.h"

#include <QString>

#include <memory>

// The filing windows as the program shows them. They and the web engine under
// them lie in a library of their own (FilingWindows), loaded with the first
// window a launch opens: a launch that opens none, as a link does, never
// loads the engine.
class DeferredFilingWindows : public IntegrationWindows {
public:
    static inline const QString libraryFile = QStringLiteral("libCorvaneIntegrationWindows.so.1");

    bool showMainWindow(Common& common) override;
    bool showSelectAndSaveWindow(Common& common) override;

private:
    // The filing windows, their library loaded; none when it cannot be.
    IntegrationWindows* loaded();

    std::unique_ptr<IntegrationWindows> m_windows;
};
