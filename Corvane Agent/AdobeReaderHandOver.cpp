// The hand-over of a reader action: the marks the integration application and
// the watcher read, and the start of a new integration application.
#include "AdobeReader.h"

#include "Foundation/Constants.h"
#include "Foundation/Enumerations.h"
#include "Messaging/NotificationController.h"
#include "Platform/InstalledPrograms.h"
#include "Platform/ProcessRunner.h"
#include "Platform/UserDefaults.h"
#include "Session/Global.h"

#include <QVariantMap>

namespace {

const QString kTag = QStringLiteral("cvA:ADOBEREADER");

}  // namespace

bool AdobeReader::setExplicitServiceMenuAction(const QString& serviceMenuAction)
{
    return NotificationController::setExplicitServiceMenuAction(serviceMenuAction);
}

bool AdobeReader::setExplicitSaveSync(const QString& action)
{
    return NotificationController::setExplicitSaveSync(action);
}

bool AdobeReader::set_cvAI_ProcessID(const QString& documentName, const QString& menuAction, const QString& docType,
                                     bool SaveAndSync, bool ExplicitserviceMenuAction)
{
    UserDefaults suite(NotificationController::automatorActionsSuiteName);
    // Starts from the stored record, or an empty one for a new name, because setValue() below
    // writes the whole map back; building it afresh would drop the entries not set here.
    QVariantMap record = suite.dictionary(documentName).value_or(QVariantMap());
    record.insert(QStringLiteral("SaveAndSync_AS_Initiated"), SaveAndSync);
    record.insert(QStringLiteral("ExplicitServiceMenuAction"), ExplicitserviceMenuAction);
    record.insert(QStringLiteral("serviceMenuAction"), menuAction);
    // This flag and "cvAI_ID" get the same starting values on each call, so what an earlier action
    // on the same file name left in them is overwritten. The id is stored as text, the flags as
    // booleans.
    record.insert(QStringLiteral("SaveAndSync_cvAI_Initiated"), false);
    record.insert(QStringLiteral("ApplicationName"), docType);
    record.insert(QStringLiteral("cvAI_ID"), QStringLiteral("0"));
    suite.setValue(documentName, record);
    return true;
}

// The action decides how many arguments there are, and each value is known by its position. Save
// with "/tmp/a.docx", "Word" and "/docs/a.docx" gives four; SaveAndSync leaves out the type and
// gives three; Open gives just the action and the type. An empty type remains as an empty
// argument, so the path after it does not move up.
QStringList AdobeReader::launchArguments(const QString& menuAction, const QString& tempFile, const QString& docType,
                                         const QString& dPath)
{
    if (menuAction == rawValue(Mode::SaveAndSync))
        return {menuAction, tempFile, dPath};
    if (menuAction == rawValue(Mode::Open))
        return {menuAction, docType};
    return {menuAction, tempFile, docType, dPath};
}

bool AdobeReader::launchCVAI(const QString& menuAction, const QString& tempFile, const QString& docType,
                             const QString& dPath)
{
    CORVANE_LOG(QStringLiteral("Launching CVAI "), LogLevel::Info, kTag);
    // A new instance every time, even beside a running one; the values go over
    // as arguments of their own, so no shell reads them.
    const QString program =
        InstalledPrograms::programFolder() + '/' +
        InstalledPrograms::executableNameForTitle(Constants::CorvaneApplicationIntegrationAppTitle());
    // True says that the process started, not that the action succeeded. dispatch() passes it on,
    // and execute() then leaves the temporary copy to the new process.
    if (ProcessRunner::startDetached(program, launchArguments(menuAction, tempFile, docType, dPath)))
        return true;
    CORVANE_LOG(QStringLiteral("Cannot start ") + program, LogLevel::Error, kTag);
    return false;
}
