#pragma once

// The texts the uninstaller shows, in English; each goes through localized()
// where it is shown.
namespace UninstallerTexts {

inline constexpr const char* Cancel = "Cancel";
inline constexpr const char* Done = "Done";
inline constexpr const char* Yes = "Yes";
inline constexpr const char* No = "No";
inline constexpr const char* OK = "OK";
inline constexpr const char* QuitQuestion = "Do you want to quit uninstaller";
inline constexpr const char* Uninstalling = "Uninstalling Corvane Vell for Mac...";
inline constexpr const char* Reverting = "Reverting back the uninstallation";
inline constexpr const char* Revert = "revert ";
inline constexpr const char* Uninstalled = "Corvane Vell Desktop for Mac has been successfully uninstalled.";
inline constexpr const char* RolledBack = "Corvane Vell Desktop for Mac has been successfully rolled back.";
// A run whose tasks did not all succeed is rolled back, and the alert says so.
inline constexpr const char* NotUninstalled = "Corvane Vell Desktop for Mac could not be uninstalled. These tasks failed:";
inline constexpr const char* AllRestored = "Everything the uninstaller had removed has been put back.";
inline constexpr const char* NotRolledBack = "Corvane Vell Desktop for Mac could not be rolled back completely.";
inline constexpr const char* NotRestored = "These could not be put back:";
inline constexpr const char* HelperUnavailable =
    "Unable to uninstall Corvane Vell Desktop for Mac!\n\nThe uninstaller's privileged helper could not be started or "
    "does not belong to this uninstaller. Nothing has been removed.";
// An earlier run of this user's was cut short (killed, or its helper was).
inline constexpr const char* UnfinishedRun =
    "An earlier removal of Corvane Vell Desktop for Mac stopped before it ended, after %1 of its tasks. Complete the "
    "removal, or put back what it removed?";
inline constexpr const char* Complete = "Complete";
inline constexpr const char* PutBack = "Put back";
// The helper ended before the run or its rollback was done.
inline constexpr const char* HelperEnded =
    "The uninstaller's privileged helper ended before the removal was done. Start the uninstaller again to complete "
    "the removal or to put back what it removed.";
inline constexpr const char* HelperEndedInRollback =
    "The uninstaller's privileged helper ended before everything was put back. Start the uninstaller again to put "
    "back the rest.";
inline constexpr const char* PutBackTasks = "Put back:";
inline constexpr const char* NotPutBackTasks = "Not put back:";
inline constexpr const char* RemovedTasks = "Done:";
// The checkout folder that the removal keeps, and why.
inline constexpr const char* KeptCheckoutFolder = "Kept the checkout folder %1: it holds documents.";
inline constexpr const char* UnsentDocuments =
    "These documents have edits that may not be on the server. Their checkout folder is kept, but the suite that "
    "would check them in is removed. Uninstall anyway?";
inline constexpr const char* OtherUninstaller = "Another uninstaller runs already (process %1): let it end first.";
// The helper of an earlier run, whose uninstaller was killed, still works on the user's files.
inline constexpr const char* EarlierRemovalAtWork =
    "An earlier removal of Corvane Vell Desktop for Mac is still at work. Nothing has been changed: try again later.";
// Before the reason the start gave.
inline constexpr const char* Cause = "The cause: ";

}  // namespace UninstallerTexts
