#pragma once

// Qt WebEngine reads its switches from the environment as it makes its first
// page, so every program with windows calls this first in main(), whether it
// links the engine or loads it with its first web view (WebViews).
class WebEngineEnvironment {
public:
    WebEngineEnvironment() = delete;

    // The engine's own log lines reach standard error only when the
    // configuration asks for debug lines ("Log Level" 2 or 3).
    //
    // Chromium's sandbox refuses to run as root; it is turned off only then.
    // Without a GPU device, rendering falls back to software.
    //
    // No remote-debugging port is ever opened: any local user could attach to
    // it and read the signed-in pages and their cookies. So the switches that
    // open one are taken out of the environment, and the Chromium switches are
    // always set, which keeps the engine from reading switches of its own in
    // the program's arguments (paths and links from outside).
    static void prepare();

    // The product's callback scheme, lower-cased as Chromium hands it on. The
    // library of web views makes it known as it is loaded, before its first
    // page: its navigations then reach the pages' navigation policy instead
    // of being dropped by Chromium.
    static inline constexpr const char* callbackScheme = "vfmapp";
};
