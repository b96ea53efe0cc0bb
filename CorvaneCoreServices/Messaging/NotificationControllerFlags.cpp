#include "Messaging/NotificationController.h"

#include "Platform/PlistValue.h"
#include "Platform/UserDefaults.h"
#include "Session/Global.h"

#include <QVariantMap>

namespace {

const char* kTag = "CRE:NTC";

const QString kExplicitSaveSync = QStringLiteral("ExplicitSaveSync");
const QString kLoginScreen = QStringLiteral("LoginScreen");
const QString kExplicitServiceMenuAction = QStringLiteral("ExplicitServiceMenuAction");
const QString kServiceMenuAction = QStringLiteral("ServiceMenuAction");

// A document's entry; a missing one, or a value that is no dictionary, is empty.
QVariantMap documentEntry(const QString& documentName)
{
    return UserDefaults(NotificationController::automatorActionsSuiteName)
        .dictionary(documentName)
        .value_or(QVariantMap());
}

QString readEntry(const QString& documentName, const QString& key, const QString& label)
{
    const QVariantMap entry = documentEntry(documentName);
    if (entry.isEmpty())
        return QString();
    const QString value = PlistValue::stringValue(entry, key).value_or(QString());
    CORVANE_LOG(label + QStringLiteral(": ") + value, LogLevel::Debug, kTag);
    return value;
}

bool isOn(const QString& suiteName, const QString& key)
{
    return UserDefaults(suiteName).string(key) == QStringLiteral("1");
}

bool removeText(const QString& suiteName, const QString& key)
{
    UserDefaults suite(suiteName);
    return suite.string(key) && suite.removeObject(key);
}

bool storeText(const QString& suiteName, const QString& key, const QString& value)
{
    UserDefaults(suiteName).setValue(key, value);
    return true;
}

}  // namespace

QString NotificationController::read_Automator_ProcessID(const QString& documentName)
{
    return readEntry(documentName, QStringLiteral("Automator_ID"), QStringLiteral("Automator ProcessID"));
}

QString NotificationController::read_cvAI_ProcessID(const QString& documentName)
{
    return readEntry(documentName, QStringLiteral("cvAI_ID"), QStringLiteral("cvAI ProcessID"));
}

QString NotificationController::read_ApplicationName(const QString& documentName)
{
    return readEntry(documentName, QStringLiteral("ApplicationName"), QStringLiteral("Application Name"));
}

bool NotificationController::set_cvAI_ProcessID(const QString& documentName, const QString& pid)
{
    QVariantMap entry = documentEntry(documentName);
    if (entry.isEmpty())
        return true;
    entry.insert(QStringLiteral("cvAI_ID"), pid);
    UserDefaults(automatorActionsSuiteName).setValue(documentName, entry);
    return true;
}

bool NotificationController::remove_cvAI_ProcessID(const QString& documentName)
{
    if (documentEntry(documentName).isEmpty())
        return false;
    return UserDefaults(automatorActionsSuiteName).removeObject(documentName);
}

bool NotificationController::setExecutionActionFlag(const QString& actionFlag, bool flagValue)
{
    UserDefaults(appIntegrationSuiteName).setValue(actionFlag, flagValue);
    return true;
}

bool NotificationController::setCurrentActionFlag(const QString& currentActionFlag, const QString& flagValue)
{
    return storeText(appIntegrationSuiteName, currentActionFlag, flagValue);
}

bool NotificationController::removeExecutionActionFlag(const QString& actionFlag)
{
    UserDefaults suite(appIntegrationSuiteName);
    return suite.value(actionFlag) && suite.removeObject(actionFlag);
}

bool NotificationController::removeCurrentActionFlag(const QString& currentActionFlag)
{
    return removeText(appIntegrationSuiteName, currentActionFlag);
}

bool NotificationController::setExplicitSaveSync(const QString& saveSync)
{
    return storeText(saveAndSyncSuiteName, kExplicitSaveSync, saveSync);
}

bool NotificationController::setloginWindowState(const QString& login)
{
    return storeText(loginWindowSuiteName, kLoginScreen, login);
}

bool NotificationController::setExplicitServiceMenuAction(const QString& serviceMenu)
{
    return storeText(serviceMenuActionSuiteName, kExplicitServiceMenuAction, serviceMenu);
}

bool NotificationController::getExplicitSaveSync()
{
    return isOn(saveAndSyncSuiteName, kExplicitSaveSync);
}

bool NotificationController::getloginWindowState()
{
    const std::optional<QString> state = UserDefaults(loginWindowSuiteName).string(kLoginScreen);
    if (!state)
        return false;
    CORVANE_LOG(QStringLiteral("LoginScreen: ") + *state, LogLevel::Debug, kTag);
    return *state == QStringLiteral("1");
}

bool NotificationController::getExplicitServiceMenuAction()
{
    return isOn(serviceMenuActionSuiteName, kExplicitServiceMenuAction);
}

bool NotificationController::getServiceMenuAction()
{
    return isOn(suiteServiceMenuActionSuiteName, kServiceMenuAction);
}

bool NotificationController::removeExplicitSaveSync()
{
    return removeText(saveAndSyncSuiteName, kExplicitSaveSync);
}

bool NotificationController::removeloginWindowState()
{
    return removeText(loginWindowSuiteName, kLoginScreen);
}

bool NotificationController::removeServiceMenuAction()
{
    return removeText(suiteServiceMenuActionSuiteName, kServiceMenuAction);
}

void NotificationController::removeExplicitServiceMenuAction()
{
    removeText(serviceMenuActionSuiteName, kExplicitServiceMenuAction);
}
