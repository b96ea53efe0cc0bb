/*
 * Stores and reads small states that separate calls, and separate processes, share through
 * UserDefaults suites: a record per document, on/off flags, and the state of the sign-in window.
 * Nothing is cached here, so each call opens its suite again and works on what is stored at that
 * moment. Flags count as on only when their text is "1". The sign-in state also carries the mark
 * of the process that owns the window, and reading it as on needs both the state and a running
 * owner. The setters return true whatever the store reports, while the removers report whether
 * there was something to remove.
 */
#include "Messaging/NotificationController.h"

#include "Platform/PlistValue.h"
#include "Platform/ProcessProbe.h"
#include "Platform/UserDefaults.h"
#include "Session/Global.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace {

const char* kTag = "CRE:NTC";

const QString kExplicitSaveSync = QStringLiteral("ExplicitSaveSync");
const QString kLoginScreen = QStringLiteral("LoginScreen");
// "<pid> <start in clock ticks after boot>" of the process whose window the
// state stands for: a pid alone may have been given to another process since.
const QString kLoginScreenOwner = QStringLiteral("LoginScreenOwner");
const QString kExplicitServiceMenuAction = QStringLiteral("ExplicitServiceMenuAction");
const QString kServiceMenuAction = QStringLiteral("ServiceMenuAction");

// A document's entry; a missing one, or a value that is no dictionary, is empty.
QVariantMap documentEntry(const QString& documentName)
{
    return UserDefaults(NotificationController::automatorActionsSuiteName)
        .dictionary(documentName)
        .value_or(QVariantMap());
}

// A missing entry gives an empty text without a log line. An entry that lacks the key also gives
// an empty text, but that one is logged.
QString readEntry(const QString& documentName, const QString& key, const QString& label)
{
    const QVariantMap entry = documentEntry(documentName);
    if (entry.isEmpty())
        return QString();
    const QString value = PlistValue::stringValue(entry, key).value_or(QString());
    CORVANE_LOG(label + QStringLiteral(": ") + value, LogLevel::Debug, kTag);
    return value;
}

// A missing value compares unequal to "1", so an unset flag reads as off, as does a text such as
// "true".
bool isOn(const QString& suiteName, const QString& key)
{
    return UserDefaults(suiteName).string(key) == QStringLiteral("1");
}

// False when no text is stored under the key, so the result tells a real removal from a call that
// found nothing.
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

// Pid 412 started at tick 98765 gives "412 98765". Owners are compared as whole texts, so writing
// and checking must both build the mark here.
QString processMark(qint64 pid, quint64 start)
{
    return QString::number(pid) + QLatin1Char(' ') + QString::number(start);
}

// When the start time cannot be read, the mark ends in 0 instead of being left out.
QString thisProcess()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return processMark(pid, ProcessProbe::startTime(pid).value_or(0));
}

std::optional<QString> loginWindowOwner()
{
    return UserDefaults(NotificationController::loginWindowSuiteName).string(kLoginScreenOwner);
}

// The stored pid is used only to look up the start time of whichever process has that pid now. The
// mark built from both must equal the stored one: if "412 98765" is stored and pid 412 now started
// at 120000, the owner has ended.
bool isRunning(const QString& owner)
{
    const QStringList parts = owner.split(QLatin1Char(' '));
    bool pidRead = false;
    const qint64 pid = parts.value(0).toLongLong(&pidRead);
    // An empty text splits into one part and fails here, as do an unreadable pid and one that is
    // zero or negative.
    if (parts.size() != 2 || !pidRead || pid <= 0)
        return false;
    const std::optional<quint64> start = ProcessProbe::startTime(pid);
    return start && processMark(pid, *start) == owner;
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

// Reads the whole entry, changes one key and writes it all back, which keeps the entry's other
// keys. A document without an entry gets none, and the result is true then as well.
bool NotificationController::set_cvAI_ProcessID(const QString& documentName, const QString& pid)
{
    QVariantMap entry = documentEntry(documentName);
    if (entry.isEmpty())
        return true;
    entry.insert(QStringLiteral("cvAI_ID"), pid);
    UserDefaults(automatorActionsSuiteName).setValue(documentName, entry);
    return true;
}

// Removes the document's whole entry, so the values that read_Automator_ProcessID and
// read_ApplicationName return go with it.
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
    // Looked up with value() rather than string(), because setExecutionActionFlag stores a bool
    // and not a text.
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

// Only "1" records this process as the owner. Any other text is stored as given and drops the
// owner.
bool NotificationController::setloginWindowState(const QString& login)
{
    UserDefaults suite(loginWindowSuiteName);
    // The owner goes in before the state and out after it, so that a reader
    // never finds the state set without the owner it belongs to.
    if (login == QStringLiteral("1"))
        suite.setValue(kLoginScreenOwner, thisProcess());
    suite.setValue(kLoginScreen, login);
    if (login != QStringLiteral("1"))
        suite.removeObject(kLoginScreenOwner);
    return true;
}

bool NotificationController::setExplicitServiceMenuAction(const QString& serviceMenu)
{
    return storeText(serviceMenuActionSuiteName, kExplicitServiceMenuAction, serviceMenu);
}

bool NotificationController::getExplicitSaveSync()
{
    return isOn(saveAndSyncSuiteName, kExplicitSaveSync);
}

// True only while the state is "1" and its owner still runs. A state left behind by a process that
// ended reads as false, but it stays in the suite.
bool NotificationController::getloginWindowState()
{
    const std::optional<QString> state = UserDefaults(loginWindowSuiteName).string(kLoginScreen);
    if (!state)
        return false;
    CORVANE_LOG(QStringLiteral("LoginScreen: ") + *state, LogLevel::Debug, kTag);
    if (*state != QStringLiteral("1"))
        return false;
    // The owner is read after the state. If the window is taken down between the two reads, the
    // owner may be gone already, and false is then the right answer.
    if (const std::optional<QString> owner = loginWindowOwner(); owner && isRunning(*owner))
        return true;
    CORVANE_LOG(QStringLiteral("The program that showed the sign-in window has ended; no window is up"),
                LogLevel::Info, kTag);
    return false;
}

// Looks at the owner alone, not at the state. Without an owner the comparison is false.
bool NotificationController::isloginWindowOfThisProcess()
{
    return loginWindowOwner() == thisProcess();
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
    // The state goes first, in the same order as in setloginWindowState. The owner is removed even
    // when no state was found, and only the state decides the result.
    const bool removed = removeText(loginWindowSuiteName, kLoginScreen);
    UserDefaults(loginWindowSuiteName).removeObject(kLoginScreenOwner);
    return removed;
}

bool NotificationController::removeServiceMenuAction()
{
    return removeText(suiteServiceMenuActionSuiteName, kServiceMenuAction);
}

void NotificationController::removeExplicitServiceMenuAction()
{
    removeText(serviceMenuActionSuiteName, kExplicitServiceMenuAction);
}
