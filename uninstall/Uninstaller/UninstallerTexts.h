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

}  // namespace UninstallerTexts
