#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// The framework's windows that show server pages. They and the web engine
// under them live in a library of their own, which a program loads with its
// first such window: a program that shows none (the integration application
// that follows a link while signed in) starts without the engine, whose
// libraries and start cost several times a bare Qt program's start. A
// program whose own windows show pages links the library; its first call
// here finds it loaded. Main thread only.
class WebViews {
public:
    virtual ~WebViews() = default;

    // The embedded web sign-in, run application-modal: its response, or none
    // when the window could not be made.
    virtual std::optional<long long> runCommonLoginWindow() const = 0;

    // The framework's web views, their library loaded at the first call;
    // none (logged) when it cannot be loaded.
    static std::shared_ptr<const WebViews> load();
    // The framework's web views, then the program's own library of web
    // windows `fileName`, which lies beside the framework's libraries in the
    // build and in the install; the address of the library's function
    // `entry`, or null (logged) when either cannot be loaded.
    static QFunctionPointer loadWindows(const QString& fileName, const char* entry);
};
