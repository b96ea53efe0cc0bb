#pragma once

#include <QString>
#include <QUrl>

// The addresses of a new window that leave the web shell: the mail and
// file-storage services, which open in the browser the user configured, and
// the suite's own "cvl:" links, which go to the desktop's handler of the
// scheme. No other scheme leaves the shell: a browser gets web addresses only,
// the desktop's handler only addresses whose scheme is "cvl".
class ExternalLinks {
public:
    ExternalLinks() = delete;

    // Each hands the address on and answers true when it is its kind; false otherwise.
    static bool isGoogleLink(const QUrl& url);
    static bool isO365Link(const QUrl& url);
    static bool isCVLlink(const QUrl& url);
    // The three in order: true when the address went outside.
    static bool openOutside(const QUrl& url);

    // A browser of the Chromium family on the search path, empty when there is none.
    static QString chromiumBrowser();
    // With "Open Gmail In Browser" 2 a Chromium-family browser, else the default
    // one; nothing for an address that is not http or https.
    static void openInConfiguredBrowser(const QUrl& url);
};
