#pragma once

#include "Session/SignInPorts.h"

// Shows the sign-in windows of this process with Qt Widgets, the embedded web
// sign-in with Qt WebEngine, loaded for it (WebViews), each application-modal
// on the main thread. Each program with windows installs it once its
// QApplication exists:
//     QtSignInWindows::install();
class QtSignInWindows : public SignInWindows {
public:
    std::optional<long long> runCommonLoginWindow() const override;
    std::optional<long long> runWebLoginWindow() const override;
    std::optional<NTLMWindowAnswer> runNTLMLoginWindow(const QString& host, const QString& port) const override;

    static void install();
};
