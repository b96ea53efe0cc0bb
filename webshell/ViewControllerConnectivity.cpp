#include "ViewController.h"

#include "ErrorPage.h"

#include "Foundation/Constants.h"
#include "Foundation/DebugDescription.h"
#include "Session/Global.h"

#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

const char* const kTag = "CVV";
constexpr std::chrono::seconds kPageTimeout{60};

}  // namespace

void ViewController::networkStateChanged()
{
    const ReachabilityMonitor::Connection connection = m_reachability->connection();
    if (ReachabilityMonitor::isOnline(connection)) {
        CORVANE_LOG(connection == ReachabilityMonitor::Connection::WiFi ? QStringLiteral("**Reachable via WiFi")
                                                                        : QStringLiteral("**Reachable via Cellular"),
                    LogLevel::Info, "");
        reloadWebView();
        return;
    }
    CORVANE_LOG(QStringLiteral("***Network not reachable"), LogLevel::Info, "");
    // A loss while the error page is up keeps the page that was lost before it.
    if (!m_showsErrorPage)
        m_currentURL = m_webView && !m_webView->url().isEmpty() ? std::optional(m_webView->url()) : std::nullopt;
    showErrorInWebView(QString(), Constants::WebViewNoInternetConnection() + QLatin1Char(' ') + Constants::ComputerOffline(),
                       QString());
}

void ViewController::reloadWebView()
{
    if (!m_webView)
        return;
    m_showsErrorPage = false;
    m_bridge->load(m_currentURL.value_or(pageAddress()), kPageTimeout);
}

void ViewController::refreshView(const QVariantMap& userInfo)
{
    CORVANE_LOG(QStringLiteral("CVV Notification ID: ") + debugDescription(userInfo), LogLevel::Info, kTag);
    const QVariant action = userInfo.value(QStringLiteral("Action"));
    if (action.typeId() != QMetaType::Int)
        return;
    CORVANE_LOG(QStringLiteral("Found Action: ") + QString::number(action.toInt()), LogLevel::Info, kTag);
    switch (action.toInt()) {
    case closeCurrentViewTag:
        closeCurrentView();
        return;
    case refreshPageTag:
        if (!ReachabilityMonitor::isOnline(m_reachability->connection()) || !m_webView)
            return;
        // The error page is no page to load again: the page it stands for is.
        if (m_showsErrorPage)
            reloadWebView();
        else
            m_webView->reload();
        return;
    default:
        return;
    }
}

void ViewController::showErrorInWebView(const QString& errorCode, const QString& errorDescr, const QString& errorURL)
{
    if (!m_webView)
        return;
    m_showsErrorPage = true;
    // No base address: the page belongs to no origin, so it gets no handlers and reaches nothing.
    m_webView->setHtml(ErrorPage::html(errorCode, errorDescr, errorURL));
}
