#include "Login/ApiHelperAccess.h"

#include "Session/ApiHelper.h"

// Kept apart from the port, so that what only reads replies links without the
// session's helper.
namespace {

class HelperAccess : public ApiHelperAccess {
public:
    ErrorInfo getErrorInfo(const QJsonValue& json) const override
    {
        const ApiHelper::ErrorInfo info = ApiHelper().getErrorInfo(json);
        return {info.errorCode, info.errorDescription};
    }

    void showDetailedNotificationAlertWithoutIcon(bool success, const QString& action, const QString& msg,
                                                  const QString& detailedErrorMsg) const override
    {
        ApiHelper().showDetailedNotificationAlertWithoutIcon(success, action, msg, detailedErrorMsg);
    }
};

}  // namespace

void ApiHelperAccess::installApiHelper()
{
    install(std::make_shared<HelperAccess>());
}
