/*
 * Loads the library that holds the filing windows when one is first asked for, then passes
 * requests on to it; if it cannot be loaded, callers get false.
 */
#include "Application/DeferredFilingWindows.h"

#include "Application/FilingWindows.h"
#include "UI/WebViews.h"

bool DeferredFilingWindows::showMainWindow(Common& common)
{
    IntegrationWindows* windows = loaded();
    return windows && windows->showMainWindow(common);
}

bool DeferredFilingWindows::showSelectAndSaveWindow(Common& common)
{
    IntegrationWindows* windows = loaded();
    return windows && windows->showSelectAndSaveWindow(common);
}

IntegrationWindows* DeferredFilingWindows::loaded()
{
    // A failed load is not remembered, so the next request tries again. The object made by the
    // library's entry function is owned by m_windows.
    if (!m_windows) {
        using Make = IntegrationWindows* (*)();
        if (const auto make = reinterpret_cast<Make>(WebViews::loadWindows(libraryFile, FilingWindows::entry)))
            m_windows.reset(make());
    }
    return m_windows.get();
}
