#pragma once

#include <memory>

class Common;

// The filing windows a window mode opens at launch. The product's own shows
// none until the windows are installed.
class IntegrationWindows {
public:
    virtual ~IntegrationWindows() = default;

    // Each is true when it showed its window.
    virtual bool showMainWindow(Common& common);
    virtual bool showSelectAndSaveWindow(Common& common);

    static std::shared_ptr<IntegrationWindows> installed();
    static void install(std::shared_ptr<IntegrationWindows> windows);
};
