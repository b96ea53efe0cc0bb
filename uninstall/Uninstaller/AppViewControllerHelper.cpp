// The privileged helper: whether it is installed, its start with the
// administrator's authorization, the check that it is the helper of this
// uninstaller, and its end.

#include "AppViewController.h"

#include "AdminAuthorizer.h"
#include "Foundation/Localization.h"
#include "RemoteProcessProtocol.h"
#include "Platform/Folders.h"
#include "Session/Global.h"
#include "UninstallPaths.h"
#include "UninstallerTexts.h"

#include <QFileInfo>

namespace {

const QString kInitTag = QStringLiteral("UI:init");
const QString kRunTag = QStringLiteral("UI:TR");
const QString kTag = QStringLiteral("UI");
// Long enough for the helper to put its backups in order after a run.
constexpr std::chrono::seconds kHelperEndWait(30);

}  // namespace

QString AppViewController::installedHelper() const
{
    return UninstallPaths::absolute(UninstallPaths::installedHelper(), {Folders::systemRoot(), Folders::home()});
}

bool AppViewController::checkIfHelperDaemonExists()
{
    CORVANE_LOG(QStringLiteral("checkIfHelperDaemonExists"), LogLevel::Info, kInitTag);
    const bool exists = QFileInfo(installedHelper()).isFile();
    CORVANE_LOG(exists ? QStringLiteral("checkIfHelperDaemonExists true") : QStringLiteral("checkIfHelperDaemonExists false"),
                LogLevel::Info, kInitTag);
    return exists;
}

void AppViewController::startHelper()
{
    if (!checkIfHelperDaemonExists())
        installHelperDaemon("there is no helper at " + installedHelper());
    else
        checkHelperVersionAndUpdateIfNecessary();
}

// The helper comes with the suite's install and is started from there; the
// uninstaller has no copy of its own to put in its place. A missing helper,
// or one of another version, is a broken install: nothing is removed then.
void AppViewController::installHelperDaemon(const QString& reason)
{
    CORVANE_LOG(QStringLiteral("AppviewController: Privileged Helper daemon was not found, installing a new one..."),
                LogLevel::Info, kInitTag);
    CORVANE_LOG("AppviewController: Bless Error: " + reason, LogLevel::Info, kInitTag);
    connection.reset();
    refuseToStart(reason);
}

// The administrator's authorization and the helper's start are one pkexec of
// the installed helper: its password question is the one this uninstaller asks.
void AppViewController::checkHelperVersionAndUpdateIfNecessary()
{
    const QString bundleVersion = RemoteProcessProtocol::helperVersion();
    CORVANE_LOG("AppviewController: PrivilegedTaskRunner Bundle Version => " + bundleVersion, LogLevel::Info, kInitTag);
    connection = std::make_unique<HelperConnection>(this, m_authorizer, installedHelper());
    connect(connection.get(), &HelperConnection::failed, this, &AppViewController::helperFailed);
    connect(connection.get(), &HelperConnection::invalidated, this, &AppViewController::helperInvalidated);
    connect(connection.get(), &HelperConnection::authorizationRefused, this, [this](int status) {
        CORVANE_LOG("AppviewController: Couldn't obtain admin privileges: " + QString::number(status), LogLevel::Info,
                    kInitTag);
        m_authorizationRefused = true;
        endProgram();
    });
    // The run waits for the answer: it must go to the helper that was checked.
    connection->send<QString>([](HelperClient& client) { return client.getVersion(); },
                              [this, bundleVersion](const QString& installed) { helperVersionAnswered(bundleVersion, installed); });
}

void AppViewController::helperVersionAnswered(const QString& bundleVersion, const QString& installed)
{
    CORVANE_LOG("AppviewController: PrivilegedTaskRunner Helper Installed Version => " + installed, LogLevel::Info, kInitTag);
    if (installed != bundleVersion) {
        installHelperDaemon("the installed helper is of version " + installed);
        return;
    }
    CORVANE_LOG(QStringLiteral("AppviewController: Bundle version matches privileged helper version, so no need to install"),
                LogLevel::Info, kInitTag);
    m_helperConfirmed = true;
    if (isRollBackRunning)
        return;
    if (!goOnDespiteUnsentEdits()) {
        m_settled = true;
        endProgram();
        return;
    }
    getpath();
}

HelperConnection* AppViewController::prepareXPC()
{
    return connection.get();
}

void AppViewController::helperFailed(const QString& error)
{
    if (!m_helperConfirmed && m_helperStartError.isEmpty())
        m_helperStartError = error;
    CORVANE_LOG("AppviewController: XPC error: " + error, LogLevel::Info, m_helperConfirmed ? kRunTag : kInitTag);
}

void AppViewController::helperInvalidated()
{
    connection.reset();
    CORVANE_LOG(QStringLiteral("AppviewController: XPC Connection Invalidated"), LogLevel::Info, kInitTag);
    if (!m_helperConfirmed && !m_authorizationRefused)
        refuseToStart(m_helperStartError);
    else if (runsOrRollsBack())
        helperEndedDuringTheRun();
}

// Nothing has been changed: the user is told, with the cause, and the program ends.
void AppViewController::refuseToStart(const QString& cause)
{
    if (m_ending)
        return;
    const QString text = localized(UninstallerTexts::HelperUnavailable);
    showAlert(cause.isEmpty() ? text : text + "\n\n" + localized(UninstallerTexts::Cause) + cause + '.');
    endProgram();
}

void AppViewController::quitXPCandInvalidate()
{
    m_ending = true;
    CORVANE_LOG(QStringLiteral("Begin quitXPCandInvalidate"), LogLevel::Info, kTag);
    if (HelperConnection* helper = prepareXPC())
        helper->finish(kHelperEndWait);
    connection.reset();
    CORVANE_LOG(QStringLiteral("End quitXPCandInvalidate"), LogLevel::Info, kTag);
}
