#include "Login/ApiHelperAccess.h"

#include "Platform/PortSlot.h"
#include "Session/ApiHelper.h"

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

void ApiHelperAccess::install(std::shared_ptr<const ApiHelperAccess> access)
{
    portSlot<const ApiHelperAccess>().install(std::move(access));
}

std::shared_ptr<const ApiHelperAccess> ApiHelperAccess::installed()
{
    return portSlot<const ApiHelperAccess>().installed();
}

void ApiHelperAccess::installApiHelper()
{
    install(std::make_shared<HelperAccess>());
}
