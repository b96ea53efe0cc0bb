// The splash window and the action text and document name it shows.
#include "Application/AppDelegate.h"

#include "Application/AppDelegateSupport.h"
#include "Application/SplashScreenWindowController.h"
#include "Delegate/LinkDocumentName.h"
#include "Delegate/SplashTexts.h"
#include "Delegate/StartUpActions.h"
#include "Foundation/Constants.h"

using namespace AppDelegateSupport;

// The controller doubles as the mark that a start-up has begun: a later call only shows the window
// again. That early return also keeps m_startUp from being assigned while its thread is still
// joinable, which would end the process.
void AppDelegate::showSplashScreen(const QStringList& openFiles)
{
    log(QStringLiteral("Begin showSplashScreen - ") + joined(openFiles), LogLevel::Debug, kSplashTag);
    const QString actionText = getActionText(openFiles);
    log(QStringLiteral("Action - ") + actionText, LogLevel::Debug, kSplashTag);
    if (m_splashWindowController) {
        log(QStringLiteral("SplashWindowController object already exists. Waiting for operations to complete..."),
            LogLevel::Debug, kSplashTag);
        m_splashWindowController->showWindow();
        log(QStringLiteral("All operations completed"), LogLevel::Debug, kSplashTag);
        log(QStringLiteral("End showSplashScreen"), LogLevel::Debug, kSplashTag);
        return;
    }
    log(QStringLiteral("No SplashWindowController object. Creating one..."), LogLevel::Debug, kSplashTag);
    const QString filename = getFileName(openFiles);
    // Looking up the name can itself request termination, through
    // getfilenamesFromSupportedCommands(), so this test has to follow it; otherwise a window and a
    // worker would start in a program that is ending.
    if (m_terminating)
        return;
    // Returning here also leaves out the start-up work, because the worker thread is started only
    // further down.
    if (filename.isEmpty() && !SplashTexts::isOperationAllowed(openFiles)) {
        log(QStringLiteral("filename is empty, so return"), LogLevel::Debug, kSplashTag);
        return;
    }
    m_splashWindowController =
        m_preparedSplash ? std::move(m_preparedSplash) : std::make_unique<SplashScreenWindowController>();
    m_splashWindowController->initialize(actionText, filename);
    m_splashWindowController->showWindow();
    log(QStringLiteral("Start BlockOperation"), LogLevel::Debug, kSplashTag);
    handOff();
    log(QStringLiteral("Stop BlockOperation"), LogLevel::Debug, kSplashTag);
    log(QStringLiteral("Add BlockOperation into queue"), LogLevel::Debug, kSplashTag);
    // The list is captured by value, since callers may pass a temporary that is gone while the
    // thread still reads it.
    m_startUp = std::thread([this, openFiles] { startUp(openFiles); });
    log(QStringLiteral("End showSplashScreen"), LogLevel::Debug, kSplashTag);
}

// Builds the window ahead of time without showing it; showSplashScreen() later takes it over.
// Repeated calls do nothing once either window exists.
void AppDelegate::prepareSplashScreen()
{
    if (m_splashWindowController || m_preparedSplash)
        return;
    m_preparedSplash = std::make_unique<SplashScreenWindowController>();
    m_preparedSplash->prepare();
}

QString AppDelegate::getActionText(const QStringList& filenames) const
{
    return SplashTexts::getActionText(m_common.getMode(), m_common.isPDFAction(), filenames,
                                      [this] { return getactionTextFromSupportedCommands(); });
}

QString AppDelegate::getactionTextFromSupportedCommands() const
{
    const QString link = cvlLink();
    // Without a link, or with one that yields no verb, the splash shows the general initializing
    // text.
    const std::optional<QString> verb = link.isEmpty() ? std::nullopt : StartUpActions::installed()->verbOf(link);
    if (!verb)
        return Constants::InitializeApplication();
    log(QStringLiteral("**Action - ") + CVLHandler::logged(*verb), LogLevel::Debug, kCommonTag);
    return SplashTexts::actionTextOfVerb(*verb);
}

QString AppDelegate::getFileName(const QStringList& filenames)
{
    return SplashTexts::getFileName(m_common.getMode(), filenames,
                                    [this] { return getfilenamesFromSupportedCommands(); });
}

// Not const like its counterpart for the action text, because the lookup may decide that the
// program has to end.
QString AppDelegate::getfilenamesFromSupportedCommands()
{
    const LinkDocumentLookup found =
        LinkDocumentName::getfilenamesFromSupportedCommands(cvlLink(), *StartUpActions::installed());
    if (found.terminate)
        terminate();
    return found.fileName;
}
