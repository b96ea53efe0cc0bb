// Answers an automation run the way a program of the suite does: asks the
// switches and the input plist, then leaves its outcome in the result plist.
#include "AutomationSwitches/Automation.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Automation automation;
    if (Automation::CheckIfComponentTesting()) {
        automation.writeComponentTestingResultInPlist(true, QString(), QString(), QStringLiteral("FILE CLOSED"));
        return 0;
    }
    const DocProfileAndDocumentID link = automation.CheckIfDocProfileAndDocumentID();
    const bool automated = automation.CheckIfAutomationServiceMenuAction();
    if (automated)
        automation.writeCheckinResultInPlist(!link.documentID.isEmpty(), QString(), link.documentID,
                                             QStringLiteral("no DocumentID"), {});
    automation.writeLoginCredentials(automated, QStringLiteral("probe-access"), QStringLiteral("probe-refresh"),
                                     QStringLiteral("not automated"));
    return automated ? 0 : 3;
}
