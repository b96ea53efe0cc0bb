/*
 * Runs the one action an automation run names and then asks the application to terminate. Most
 * words of automationFlow are found in a table whose functions call Common and write the outcome
 * themselves. "Download" and the hook words go through dispatch instead, which signs in first and
 * leaves the outcome to the dispatcher. Both entries test the automation switch before they look
 * at the word, and a false answer means that no action was run and no termination requested.
 */
#include "Delegate/AutomationEntries.h"

#include "AutomationSwitches/Automation.h"
#include "Common/Common.h"
#include "Launch/LaunchContext.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <array>

namespace {

void log(const QString& message, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, LogLevel::Info, "cvAI:VIEW", where);
}

// Mail actions share the result writer of the check-in. They have no values for its two middle
// texts and no cache record, so those go in empty, the record as a list of one default entry.
void writeMailOutcome(const Common::ActionResult& result)
{
    Automation().writeCheckinResultInPlist(result.status, QString(), QString(), result.message, {CacheRecord()});
}

void writeDocumentOutcome(const CommandResult& result)
{
    // The documents are fetched for editing, whatever their number.
    Automation().writeDownloadedFilesResultInPlist(result.status, result.message, result.errorDescription,
                                                   result.downloadDocumentsPath, {false});
}

// One action of the flow: the launch entries it needs, the name its log pair
// carries and what it does with the launch arguments.
struct FlowAction {
    // Compared exactly, letter case included: "Print" is found, "print" is not.
    const char* word;
    // Counts the program path and the action word too, so 3 means one argument after the word.
    qsizetype entriesNeeded;
    const char* logName;
    // A plain function pointer, so the lambdas in the table can capture nothing and work only on
    // what they are passed.
    void (*run)(Common& common, const QStringList& arguments);
};

// Each row's count must cover the highest index its function reads, because at() does not tolerate
// an index out of range. MultiDocDownload reads entry 3 and so needs 4. The mail actions pass
// entry 2 on as a single id, while the document actions split theirs with documentIDList.
const std::array<FlowAction, 7> kFlowActions{{
    {"reply", 3, "reply",
     [](Common& common, const QStringList& arguments) { writeMailOutcome(common.ReplyTo({arguments.at(2)})); }},
    {"Print", 3, "print",
     [](Common& common, const QStringList& arguments) {
         const Common::PrintResult printed = common.printDocument(Automation::documentIDList(arguments.at(2)));
         Automation().writePrintResultInPlist(printed.state, printed.docId, printed.err);
     }},
    {"CheckOut", 3, "Check-Out",
     [](Common& common, const QStringList& arguments) {
         writeDocumentOutcome(common.checkOutDocument(Automation::documentIDList(arguments.at(2))));
     }},
    {"CheckIn", 3, "Check-In",
     [](Common& common, const QStringList& arguments) {
         writeDocumentOutcome(common.checkInDocument(Automation::documentIDList(arguments.at(2))));
     }},
    {"replyAll", 3, "replyAll",
     [](Common& common, const QStringList& arguments) { writeMailOutcome(common.ReplyAll({arguments.at(2)})); }},
    {"forward", 3, "forward",
     [](Common& common, const QStringList& arguments) { writeMailOutcome(common.Forward({arguments.at(2)})); }},
    {"MultiDocDownload", 4, "Multi-Download",
     [](Common& common, const QStringList& arguments) {
         // The directory is not a parameter of downloadDocuments, so it has to be stored before
         // that call.
         LaunchContext::setSelectedDirectoryforDocumentDownload(arguments.at(2));
         writeDocumentOutcome(common.downloadDocuments(Automation::documentIDList(arguments.at(3))));
     }},
}};

// The pointer leads into the static table and stays valid for the whole run; an unknown word gives
// null.
const FlowAction* flowActionOf(const QString& word)
{
    for (const FlowAction& action : kFlowActions) {
        if (word == QLatin1String(action.word))
            return &action;
    }
    return nullptr;
}

// Signs in without windows from the stored credentials and hands the run to
// the dispatcher, which writes the outcome; then the application ends.
void dispatch(Common& common, Automation& automation, const QStringList& arguments, Mode mode)
{
    CorvaneRestApiServices services(URLSession::shared());
    const QString token = common.LoginWithoutUI(services);
    automation.redirectHooks(arguments, token, mode, QString(), QString());
    ApplicationTerminator::requestTermination();
}

bool runFlowAction(const FlowAction& action, Common& common, const QStringList& arguments)
{
    const QString name = QLatin1String(action.logName);
    log(QStringLiteral("Begin ") + name);
    // Checked before the action runs, since its function indexes without a test of its own.
    // "MultiDocDownload" with only a directory has 3 entries where 4 are needed, so it stops here.
    // The end line is logged first to keep the pair complete.
    if (arguments.size() < action.entriesNeeded) {
        log(QStringLiteral("End ") + name);
        return false;
    }
    action.run(common, arguments);
    ApplicationTerminator::requestTermination();
    log(QStringLiteral("End ") + name);
    return true;
}

bool isHookAction(const QString& word)
{
    static const QStringList hookActions{QStringLiteral("openDocument"), QStringLiteral("sendLink"),
                                         QStringLiteral("sendBoth"), QStringLiteral("sendDocument")};
    return hookActions.contains(word);
}

}  // namespace

bool AutomationEntries::automationFlow(Common& common, Mode mode)
{
    Automation automation;
    if (!automation.CheckIfAutomationServiceMenuAction())
        return false;
    const QStringList arguments = LaunchContext::arguments();
    if (arguments.size() < 2)
        return false;
    // This word has no row in the table, so it must be caught before the look-up, which would
    // answer null and end in false.
    if (arguments.at(1) == QStringLiteral("Download")) {
        dispatch(common, automation, arguments, mode);
        return true;
    }
    const FlowAction* action = flowActionOf(arguments.at(1));
    return action && runFlowAction(*action, common, arguments);
}

bool AutomationEntries::invokeHookFunctions(Common& common, Mode mode)
{
    Automation automation;
    QStringList arguments = LaunchContext::arguments();
    if (!automation.CheckIfAutomationServiceMenuAction() || arguments.size() < 2)
        return false;
    // Changes the local copy only; the list LaunchContext holds keeps its blanks. " sendLink "
    // becomes "sendLink" both for the test below and for the dispatcher.
    arguments[1] = arguments.at(1).trimmed();
    if (!isHookAction(arguments.at(1)))
        return false;
    // The dispatcher compares the word exactly: it gets the word the hook accepted.
    dispatch(common, automation, arguments, mode);
    return true;
}
