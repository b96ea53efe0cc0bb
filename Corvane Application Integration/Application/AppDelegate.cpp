/*
 * Builds the delegate from the launch's arguments, ends its start-up on destruction and gives out
 * copies of state kept under a lock.
 */
#include "Application/AppDelegate.h"

#include "Application/SplashScreenWindowController.h"
#include "Foundation/Constants.h"
#include "Launch/LaunchContext.h"

// m_launchArguments is declared before m_common and m_flags and so is initialised first; both are
// built from it.
AppDelegate::AppDelegate()
    : m_launchArguments(LaunchContext::arguments()),
      m_common(std::int32_t(m_launchArguments.size()), m_launchArguments),
      m_flags(m_common, m_launchArguments)
{
    LaunchContext::setSelectedDirectoryforDocumentDownload(QString());
}

AppDelegate::~AppDelegate()
{
    LaunchContext::setSelectedDirectoryforDocumentDownload(std::nullopt);
    // Waits for the start-up thread, since destroying a std::thread that is still joinable ends
    // the program.
    endStartUp();
}

ProgramDescription AppDelegate::program()
{
    return {QStringLiteral("com.corvane.vellmac2"), QStringLiteral("Corvane Application Integration"),
            Constants::CorvaneApplicationIntegrationAppTitle(), QStringLiteral(CORVANE_VERSION),
            QStringLiteral(CORVANE_BUILD), false};
}

// ---- State ----

void AppDelegate::appendArguments(const QStringList& entries)
{
    const std::lock_guard lock(m_mutex);
    m_appArguments += entries;
}

QStringList AppDelegate::appArguments() const
{
    // The copy is made while the lock is held, so a concurrent append cannot disturb it.
    const std::lock_guard lock(m_mutex);
    return m_appArguments;
}

QString AppDelegate::cvlLink() const
{
    const std::lock_guard lock(m_mutex);
    return m_cvlLink;
}

QString AppDelegate::dlkLink() const
{
    const std::lock_guard lock(m_mutex);
    return m_dlkLink;
}

QString AppDelegate::fileName() const
{
    return m_fileName;
}
