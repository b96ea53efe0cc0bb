/*
 * Decides whether an address belongs outside the shell and, if so, hands it on in the same call.
 * The checks are therefore not plain questions: a true answer means a browser or the desktop's
 * handler has already been asked to open the address. Web addresses all pass through one routine
 * that picks the browser.
 */
#include "ExternalLinks.h"

#include "Platform/BrowserLauncher.h"
#include "Platform/ProcessRunner.h"
#include "Session/Global.h"
#include "UI/WebDialogBridge.h"

#include <QStandardPaths>

namespace {

const char* const kTag = "CVV";
constexpr long long kChromiumBrowser = 2;

}  // namespace

bool ExternalLinks::isGoogleLink(const QUrl& url)
{
    // The services' own hosts over https, not a host that merely starts like them.
    const QString host = url.host().toLower();
    if (url.scheme() != QLatin1String("https") ||
        (host != QLatin1String("mail.google.com") && host != QLatin1String("drive.google.com")))
        return false;
    // The answer depends on the address alone; whether a browser really started is not reported
    // back.
    openInConfiguredBrowser(url);
    return true;
}

bool ExternalLinks::isO365Link(const QUrl& url)
{
    // The marker may stand anywhere in the address, its query included, and the host is not looked
    // at.
    if (!BrowserLauncher::isWebAddress(url) || !url.toString().contains(QLatin1String("/o365/")))
        return false;
    openInConfiguredBrowser(url);
    return true;
}

bool ExternalLinks::isCVLlink(const QUrl& url)
{
    // The desktop's handler of an address starts whatever program claims its
    // scheme: only the suite's own links go there.
    if (url.scheme().compare(QLatin1String("cvl"), Qt::CaseInsensitive) != 0)
        return false;
    CORVANE_LOG(QStringLiteral("Handing a link to the desktop: ") + WebDialogBridge::loggable(url), LogLevel::Info,
                kTag);
    ProcessRunner::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    return true;
}

bool ExternalLinks::openOutside(const QUrl& url)
{
    // Evaluation stops at the first match, so one address is handed on at most once.
    return isGoogleLink(url) || isO365Link(url) || isCVLlink(url);
}

QString ExternalLinks::chromiumBrowser()
{
    // The names are tried in this order, and the first one found wins.
    for (const char* name : {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"})
        if (const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name)); !path.isEmpty())
            return path;
    return {};
}

void ExternalLinks::openInConfiguredBrowser(const QUrl& url)
{
    // Callers outside this class can pass any address, so the scheme is checked here as well.
    if (!BrowserLauncher::isWebAddress(url))
        return;
    CORVANE_LOG(QStringLiteral("Opening in the browser: ") + WebDialogBridge::loggable(url), LogLevel::Info, kTag);
    if (Global::getBrowserType() == kChromiumBrowser) {
        if (const QString browser = chromiumBrowser(); !browser.isEmpty()) {
            ProcessRunner::startDetached(browser, {url.toString(QUrl::FullyEncoded)});
            return;
        }
    }
    // Reached for every other setting, and also when a Chromium browser is configured but none is
    // found.
    BrowserLauncher::open(url);
}
