#pragma once

// Qt WebEngine reads its switches from the environment before the application
// object exists, so every program with a web view calls this first in main().
class WebEngineEnvironment {
public:
    WebEngineEnvironment() = delete;

    // Chromium's sandbox refuses to run as root; it is turned off only then.
    // Without a GPU device, rendering falls back to software.
    static void prepare();
};
