/*
 * Starts the desktop program and connects outside events to its main window. Launch first makes
 * sure the agent runs, then builds the window, loads its view controller and shows it unless the
 * program is already ending. Later open requests activate that view controller, and menu actions
 * are turned into refresh notifications.
 */
#include "AppDelegate.h"

#include "MainWindow.h"
#include "ViewController.h"

#include "Platform/NotificationCenter.h"
#include "Platform/ReachabilityMonitor.h"
#include "Session/Global.h"

#include <QAction>
#include <QCoreApplication>

namespace {

const char* const kTag = "CVV";

// Posts only for a QAction whose data is an int of at least 1: data 2 posts Action 2, while 0, the
// string "2" or another sender type is dropped silently.
void postRefreshPage(const QObject* sender)
{
    const auto* entry = qobject_cast<const QAction*>(sender);
    if (!entry || entry->data().typeId() != QMetaType::Int || entry->data().toInt() < 1)
        return;
    NotificationCenter::defaultCenter().post(AppDelegate::refreshPageNotification,
                                             {{QStringLiteral("Action"), entry->data().toInt()}});
}

}  // namespace

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

ProgramDescription AppDelegate::program()
{
    return {QStringLiteral("com.corvane.Corvane-Vell-2"), QStringLiteral("Corvane Vell"), QStringLiteral("Corvane Vell"),
            QStringLiteral(CORVANE_VERSION), QStringLiteral(CORVANE_BUILD), true};
}

void AppDelegate::applicationDidFinishLaunching()
{
    CORVANE_LOG(QStringLiteral("**Begin init"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("Checking Corvane Agent running or not"), LogLevel::Info, kTag);
    Global::launchAgentIfNotRunning();
    CORVANE_LOG(QStringLiteral("**End init"), LogLevel::Info, kTag);
    m_window = std::make_unique<MainWindow>(std::make_unique<DefaultRouteMonitor>());
    // The window goes while the application object is still there, whichever way the program ends.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                     [this] { m_window.reset(); });
    // Has to follow the connection above: quitting during this call can already reset m_window,
    // and the m_terminating check then keeps show() from running on a null pointer.
    m_window->viewController()->viewDidLoad();
    // The sign-in may have ended the program already.
    if (!m_terminating)
        m_window->show();
}

// The URL itself is ignored. The window is null before launch has built it and after aboutToQuit,
// hence the check.
void AppDelegate::open(const QString&)
{
    Global::KeepInDock();
    if (m_window)
        m_window->viewController()->activate();
}

void AppDelegate::applicationWillTerminate()
{
    m_terminating = true;
}

void AppDelegate::onRefreshPageHandler(const QObject* sender)
{
    postRefreshPage(sender);
}

// Sends the same notification as onRefreshPageHandler; receivers can tell the two apart only by
// the Action number.
void AppDelegate::closeCurrentViewHandler(const QObject* sender)
{
    postRefreshPage(sender);
}
