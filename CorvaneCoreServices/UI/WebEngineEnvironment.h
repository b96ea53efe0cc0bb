#pragma once

// Qt WebEngine reads its switches from the environment before the application
// object exists, so every program with a web view calls this first in main().
class WebEngineEnvironment {
public:
    WebEngineEnvironment() = delete;

    // Chromium's sandbox refuses to run as root; it is turned off only then.
    // Without a GPU device, rendering falls back to software. The product's
    // callback scheme is made known, so that its navigations reach the pages'
    // navigation policy instead of being dropped by Chromium.
    static void prepare();

    // The product's callback scheme, lower-cased as Chromium hands it on.
    static inline constexpr const char* callbackScheme = "vfmapp";
};
