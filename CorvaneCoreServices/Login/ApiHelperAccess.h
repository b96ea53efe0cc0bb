#pragma once

#include <QJsonValue>
#include <QString>

#include <memory>

// What the login manager asks of the REST helper: the error of a server reply
// and the user notification of a failed sign-in step. The helper installs it
// at start-up (installApiHelper()); while none is installed a reply's error
// reads as two empty texts and no notification is delivered.
class ApiHelperAccess {
public:
    struct ErrorInfo {
        QString errorCode;
        QString errorDescription;
    };

    virtual ~ApiHelperAccess() = default;

    virtual ErrorInfo getErrorInfo(const QJsonValue& json) const = 0;
    virtual void showDetailedNotificationAlertWithoutIcon(bool success, const QString& action, const QString& msg,
                                                          const QString& detailedErrorMsg) const = 0;

    static void install(std::shared_ptr<const ApiHelperAccess> access);
    static std::shared_ptr<const ApiHelperAccess> installed();
    // Installs the access that the programs run with: the REST helper's own
    // error reading and its user notifications.
    static void installApiHelper();
};
