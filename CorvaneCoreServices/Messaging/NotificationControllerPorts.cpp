#include "Messaging/NotificationController.h"

#include "Session/SharedCredentialsPublisher.h"
#include "Session/SharedCredentialsReader.h"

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
        return NotificationController::NotifyUserCredentials(c.server, c.userID, c.password, c.loginType, c.token,
                                                             c.checkInOption, c.saveAndSync, c.mailClient,
                                                             c.refreshToken, initial);
    }

    void NotifyDownDirectory(const QString& filePath) const override
    {
        NotificationController::NotifyDownDirectory(filePath);
    }
};

}  // namespace

void NotificationController::installPorts()
{
    const auto records = std::make_shared<SharedRecords>();
    SharedCredentialsReader::install(records);
    SharedCredentialsPublisher::install(records);
    DownloadDirectoryPublisher::install(records);
}
