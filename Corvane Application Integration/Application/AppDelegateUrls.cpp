// The open events: a link or a link file opened, and the action it begins.
#include "Application/AppDelegate.h"

#include "Application/AppDelegateSupport.h"
#include "Delegate/LaunchUrls.h"
#include "Delegate/StartUpActions.h"
#include "Foundation/Constants.h"
#include "Launch/LaunchContext.h"
#include "Links/LinkRequest.h"
#include "Messaging/NotificationController.h"
#include "Platform/FolderChooser.h"
#include "Session/Global.h"

#include <unistd.h>

using namespace AppDelegateSupport;

namespace {

// What the user is told of an opened URL that is refused before anything is
// asked or shown (no sign-in, no folder chooser); none for a link or a link
// file to carry out.
std::optional<QString> refusalOf(const std::optional<QString>& decoded, LaunchUrls::Kind kind)
{
    // Only the Link case reads the decoded text. openUrls() gives Other for a URL that could not
    // be decoded, so the missing value is never dereferenced.
    switch (kind) {
    case LaunchUrls::Kind::Link:
        return LinkRequest::of(*decoded).refusal();
    case LaunchUrls::Kind::LinkFile:
        return std::nullopt;
    case LaunchUrls::Kind::Other:
        break;
    }
    return LinkRequest::NotALinkMessage;
}

}  // namespace

// Acts on the first URL only; further ones just appear in the log. The order is refusal, folder
// choice, sign-in, then splash, so that nothing is asked of the user for a URL that cannot be
// carried out.
void AppDelegate::openUrls(const QStringList& urls)
{
    log(QStringLiteral("***Begin application:openUrls"), LogLevel::Info, kLaunchTag);
    if (folderAccessDenied(QStringLiteral("checkPermission - Access denied. End application:openUrls")))
        return;
    if (urls.isEmpty()) {
        log(QStringLiteral("***End application:openUrls"), LogLevel::Info, kLaunchTag);
        return;
    }
    // A failed decoding is treated as Other and refused below, so past the refusal the decoded
    // text holds a value.
    const std::optional<QString> decoded = LaunchUrls::removingPercentEncoding(urls.first());
    const LaunchUrls::Kind kind = decoded ? LaunchUrls::kindOf(*decoded) : LaunchUrls::Kind::Other;
    if (const std::optional<QString> refusal = refusalOf(decoded, kind)) {
        log(QStringLiteral("Not a link to carry out: ") + CVLHandler::logged(urls.first()), LogLevel::Warning,
            kLaunchTag);
        Common::refuseLink(*refusal);
        terminate();
        return;
    }
    prepareSplashScreen();
    log(QStringLiteral("Check multiple documents download action or not"), LogLevel::Info, kLaunchTag);
    CheckforDownloadActionAndShowDownloadsDirectory(*decoded);
    log(QStringLiteral("URL - ") + joined(urls), LogLevel::Debug, "UAW");
    log(QStringLiteral("Remove percent encoding from url"), LogLevel::Info, kLaunchTag);
    // No mode means that the automation flow has taken the action over and the ending is already
    // marked.
    const std::optional<Mode> begun = beginAction();
    if (!begun)
        return;
    const Mode mode = *begun;
    if (mode == Mode::SaveNewVersion || mode == Mode::CVLDLK) {
        log(QStringLiteral("Mode is CVLDLK or Save as new Version"), LogLevel::Info, kLaunchTag);
        if (!signInHolds(QStringLiteral("Open document"),
                         QStringLiteral("***Login failed or User cancelled it.Terminating cvAI"), kLaunchTag))
            return;
    }
    if (kind == LaunchUrls::Kind::Link) {
        log(QStringLiteral("cvl link"), LogLevel::Info, kLaunchTag);
        // Two entries, the command word and the link: with "/L" first, loadStartUpObjects() passes
        // the work to runLinkTask().
        appendArguments({QStringLiteral("/L"), *decoded});
        {
            // The link has to be stored before the splash is shown, as showSplashScreen() reads it
            // for the action text and file name and then starts the worker that reads it again.
            const std::lock_guard lock(m_mutex);
            m_cvlLink = *decoded;
        }
        showSplashScreen(appArguments());
    } else {
        log(QStringLiteral("dlk file"), LogLevel::Info, kLaunchTag);
        // The file's text is appended alone, without a command word, so as first entry it takes
        // the processDLKFile() path in loadStartUpObjects() when the mode is CVLDLK.
        appendArguments({*decoded});
        {
            const std::lock_guard lock(m_mutex);
            m_dlkLink = *decoded;
        }
        showSplashScreen(appArguments());
    }
    log(QStringLiteral("***End application:openUrls"), LogLevel::Info, kLaunchTag);
}

// Takes only the first path of each call and adds it to the entries collected so far; the splash,
// and with it the start-up, waits until they are complete.
void AppDelegate::openFiles(const QStringList& paths)
{
    log(QStringLiteral("***Begin application:openFiles"), LogLevel::Info, kLaunchTag);
    if (folderAccessDenied(QStringLiteral("checkPermission - access denied. End application:openUrls")))
        return;
    const std::optional<Mode> begun = beginAction();
    if (!begun)
        return;
    const Mode mode = *begun;
    if (mode == Mode::SaveAndSync) {
        log(QStringLiteral("Mode is save and sync"), LogLevel::Info, kLaunchTag);
        if (!signInHolds(QStringLiteral("Save and sync"),
                         QStringLiteral("***Login failed or User cancelled it. Terminating cvAI."), kCommonTag))
            return;
    }
    if (paths.isEmpty()) {
        log(QStringLiteral("***filenames is empty "), LogLevel::Info, kLaunchTag);
    } else {
        appendArguments({paths.first()});
        const QStringList handOff = appArguments();
        // The entries must match the launch arguments less one. With 3 launch arguments, a call
        // that leaves 1 entry only logs, and the call that brings the list to 2 shows the splash.
        if (handOff.size() == m_launchArguments.size() - 1) {
            showSplashScreen(handOff);
        } else {
            log(QStringLiteral("self.appArguments.count != CommandLine.arguments.count - 1, appArguments: ") +
                    joined(handOff) + QStringLiteral(", CommandLine.arguments: ") + joined(m_launchArguments),
                LogLevel::Debug, kLaunchTag);
        }
    }
    log(QStringLiteral("***End application:openFiles"), LogLevel::Info, kLaunchTag);
}

// Shared beginning of both open events. It returns the mode to go on with, or nothing if the
// automation flow has dealt with the action, in which case callers must simply return.
std::optional<Mode> AppDelegate::beginAction()
{
    // On a first start only the configuration names the server: the user's
    // defaults get it from this read. The login manager takes its server once,
    // when the first sign-in test makes it, so the read must come before.
    Global::Config();
    const Mode mode = m_common.getMode();
    if (StartUpActions::installed()->automationFlow(m_common, mode)) {
        markEnding();
        return std::nullopt;
    }
    m_actionBegun = true;
    log(QStringLiteral("##CommandLine.arguments: ") + joined(m_launchArguments), LogLevel::Debug, kLaunchTag);
    log(QStringLiteral("##Mode: ") + rawValue(mode), LogLevel::Debug, kLaunchTag);
    // The flag and the process ID stay set while the action runs; applicationWillTerminate()
    // clears both.
    m_flags.setAppleScriptFlag(mode, rawValue(m_common.getActiveApplication()));
    setCorvaneApplicationIntegrationProcessID(mode);
    log(QStringLiteral("Checking mode... "), LogLevel::Info, kLaunchTag);
    return mode;
}

// True only if the link asks for a download and a folder was chosen. openUrls() goes on whatever
// the result, so the outcome reaches later code through the directory kept in LaunchContext.
bool AppDelegate::CheckforDownloadActionAndShowDownloadsDirectory(const QString& cvldlkLink)
{
    log(QStringLiteral("**Begin CheckforDownloadAndShowDownloadsDirectory"), LogLevel::Debug, kCommonTag);
    // Cleared before the verb is looked at, so that a folder chosen for an earlier link does not
    // carry over to one that asks for none.
    LaunchContext::setSelectedDirectoryforDocumentDownload(QString());
    const std::optional<QString> verb =
        cvldlkLink.isEmpty() ? std::nullopt : StartUpActions::installed()->verbOf(cvldlkLink);
    if (!verb)
        return false;
    log(QStringLiteral("**Action - ") + CVLHandler::logged(*verb), LogLevel::Debug, kCommonTag);
    if (*verb != QStringLiteral("Corvane.cvCommands.WWebDownloadCmd"))
        return false;
    // A cancelled dialog and an absent chooser both become an empty string, which is stored as "no
    // folder".
    const QString chosen = chooseDownloadDirectory().value_or(QString());
    const bool result = !chosen.isEmpty();
    if (result)
        log(QStringLiteral("Selected directory - ") + chosen + QStringLiteral("..."), LogLevel::Info, "cvAI:CMMN:DWN");
    else
        log(QStringLiteral("Cancelled chooseDownloadDirectory."), LogLevel::Info, "cvAI:CMMN:DWN");
    LaunchContext::setSelectedDirectoryforDocumentDownload(chosen);
    log(QStringLiteral("**End CheckforDownloadAndShowDownloadsDirectory"), LogLevel::Debug, kCommonTag);
    return result;
}

std::optional<QString> AppDelegate::chooseDownloadDirectory()
{
    const auto chooser = FolderChooser::installed();
    return chooser ? chooser->chooseFolder(Constants::Save()) : std::nullopt;
}

void AppDelegate::setCorvaneApplicationIntegrationProcessID(Mode mode)
{
    const pid_t pid = ::getpid();
    const std::optional<QString> name = ActionFlags::documentName(mode, m_launchArguments);
    // Modes or arguments that give no document name register nothing, and m_fileName keeps its
    // former value.
    if (!name || name->isEmpty() || pid == 0)
        return;
    // Kept because applicationWillTerminate() must remove the process ID under the same name it
    // was set with.
    m_fileName = *name;
    NotificationController::set_cvAI_ProcessID(*name, QString::number(pid));
}
