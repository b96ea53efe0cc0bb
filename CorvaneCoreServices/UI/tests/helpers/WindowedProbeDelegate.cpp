/*
 * Reports over standard output how far a program with windows has come. Launch prints the
 * installed presenters and starts a page load; the end of that load opens a window, and a timer
 * closes it.
 */
#include "WindowedProbeDelegate.h"

#include "Foundation/AlertPresenter.h"
#include "Platform/FolderChooser.h"
#include "Session/SignInPorts.h"
#include "UI/QtAlertPresenter.h"
#include "UI/QtFolderChooser.h"
#include "UI/QtSignInWindows.h"

#include <QTimer>
#include <QWebEnginePage>
#include <QWidget>

#include <cstdio>

namespace {

template <typename Expected, typename Port>
const char* kindOf(const std::shared_ptr<Port>& installed)
{
    if (!installed)
        return "none";
    return dynamic_cast<const Expected*>(installed.get()) ? "qt" : "other";
}

// Flushed at once, because output to a pipe is otherwise held back while the test waits for the
// line.
void printLine(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

}  // namespace

// Defined here, where the page and window types are complete, as their unique_ptr members need for
// deletion.
WindowedProbeDelegate::WindowedProbeDelegate() = default;
WindowedProbeDelegate::~WindowedProbeDelegate() = default;

void WindowedProbeDelegate::applicationDidFinishLaunching()
{
    ProbeDelegate::applicationDidFinishLaunching();
    printLine(QByteArray("ports ") + kindOf<QtAlertPresenter>(AlertPresenter::installed()) + ' ' +
              kindOf<QtFolderChooser>(FolderChooser::installed()) + ' ' +
              kindOf<QtSignInWindows>(SignInWindows::installed()));
    m_page = std::make_unique<QWebEnginePage>();
    // Connected before the load starts, so its end cannot be missed.
    QObject::connect(m_page.get(), &QWebEnginePage::loadFinished, [this](bool ok) {
        printLine(ok ? "web page loaded" : "web page failed");
        showAndCloseAWindow();
    });
    m_page->setHtml(QStringLiteral("<p>probe</p>"));
}

void WindowedProbeDelegate::showAndCloseAWindow()
{
    m_window = std::make_unique<QWidget>();
    m_window->show();
    QTimer::singleShot(100, m_window.get(), [this] {
        m_window->close();
        printLine("window closed");
    });
}
