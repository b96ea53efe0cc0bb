/*
 * Connects the static methods of NotificationController to the port interfaces that other code
 * calls. installPorts creates one object per adapter class and registers it under each interface
 * the class implements; from then on a call through a port lands in the override here and goes
 * straight on to the static method. The adapters hold no data of their own, which is why one
 * object can serve several ports.
 */
#include "Messaging/NotificationController.h"

#include "Foundation/CustomAppOpener.h"
#include "Session/BadgePorts.h"
#include "Session/SharedCredentialsPublisher.h"
#include "Session/SharedCredentialsReader.h"
#include "Session/SignInPorts.h"

#include <memory>

namespace {

// The session state's ports to the shared records, so that Session code
// reaches them without depending on inter-app messaging.
class SharedRecords : public SharedCredentialsReader,
                      public SharedCredentialsPublisher,
                      public DownloadDirectoryPublisher {
public:
    SharedCredentials GetUserCredentials2() const override { return NotificationController::GetUserCredentials2(); }

    bool NotifyUserCredentials(const SharedCredentials& c, bool initial) const override
    {
        // Takes the record apart into positional arguments, so their order must follow
        // NotificationController's parameter list; refreshToken and initial come last.
        return NotificationController::NotifyUserCredentials(c.server, c.userID, c.password, c.loginType, c.token,
                                                             c.checkInOption, c.saveAndSync, c.mailClient,
                                                             c.refreshToken, initial);
    }

    void NotifyDownDirectory(const QString& filePath) const override
    {
        NotificationController::NotifyDownDirectory(filePath);
    }
};

// The URL notices, for Foundation and Session code that hands a document to
// the watcher or has the agent refresh its badge.
class Notices : public CustomAppOpener, public AgentBadgeNotifier {
public:
    bool openCustomApp(const QString& fileName, qint32 processID) override
    {
        return NotificationController::openCustomApp(fileName, processID);
    }

    bool notifyAgentforRefreshingBadgeCount() const override
    {
        return NotificationController::notifyAgentforRefreshingBadgeCount();
    }
};

// The hand-over records of the sign-in, for the session state's login dialogs.
class SignInHandOver : public SignInRecords {
public:
    void removeAuthorizationInfo() const override { NotificationController::removeAuthorizationInfo(); }
    void setAuthorizationInfo(std::int32_t value, const QString& key) const override
    {
        NotificationController::setAuthorizationInfo(value, key);
    }
    // The doubled "i" is the port's spelling as well: with override, the name must match
    // SignInRecords exactly or the build fails.
    std::int32_t getAuthoriizationInfo() const override { return NotificationController::getAuthoriizationInfo(); }
    bool isAuthorizationDenied() const override { return NotificationController::isAuthorizationDenied(); }
    std::int32_t getUserActionWatcherAuthorizationInfo() const override
    {
        return NotificationController::getUserActionWatcherAuthorizationInfo();
    }
    bool notifyAgentforLoginView(const QString& bundleID) const override
    {
        return NotificationController::notifyAgentforLoginView(bundleID);
    }
    bool setloginWindowState(const QString& login) const override
    {
        return NotificationController::setloginWindowState(login);
    }
    bool getloginWindowState() const override { return NotificationController::getloginWindowState(); }
};

}  // namespace

// Must run before code that relies on these adapters, since nothing else here registers them.
void NotificationController::installPorts()
{
    // One object stands behind all three record ports: each install converts the pointer to that
    // base, and the copies share ownership, so the object lives as long as one of them is held.
    const auto records = std::make_shared<SharedRecords>();
    SharedCredentialsReader::install(records);
    SharedCredentialsPublisher::install(records);
    DownloadDirectoryPublisher::install(records);
    const auto notices = std::make_shared<Notices>();
    CustomAppOpener::install(notices);
    AgentBadgeNotifier::install(notices);
    SignInRecords::install(std::make_shared<SignInHandOver>());
}
