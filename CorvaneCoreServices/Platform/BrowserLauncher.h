#pragma once

#include <QString>
#include <QUrl>

// Opens web addresses for the user. Only http and https are opened: any other
// scheme (file, custom handlers) is refused, whoever supplied the address. The
// browser is the program named by CORVANE_BROWSER, else the desktop's default
// through xdg-open.
class BrowserLauncher {
public:
    BrowserLauncher() = delete;

    static bool isWebAddress(const QUrl& url);
    // The program that opens web addresses.
    static QString browserProgram();

    // Opens the address with the suite's program of `bundleIdentifier`, or with
    // the browser when none is given. True when that program was started.
    static bool open(const QUrl& url, const QString& bundleIdentifier = {});
};
