/*
 * Turns a menu command into its name through a plain switch over the enumerators.
 */
#include "StatusMenu.h"

QString caseName(MacMenuItem item)
{
    // There is no default case, so a compiler that checks switches can point out an enumerator
    // added without a name.
    switch (item) {
    case MacMenuItem::NetworkActivityIndicator: return QStringLiteral("NetworkActivityIndicator");
    case MacMenuItem::NetworkErrorDescription: return QStringLiteral("NetworkErrorDescription");
    case MacMenuItem::OpenCorvaneVell: return QStringLiteral("OpenCorvaneVell");
    case MacMenuItem::OpenDocument: return QStringLiteral("OpenDocument");
    case MacMenuItem::UploadDocument: return QStringLiteral("UploadDocument");
    case MacMenuItem::ResolveConflict: return QStringLiteral("ResolveConflict");
    case MacMenuItem::ShowCacheData: return QStringLiteral("ShowCacheData");
    case MacMenuItem::StartWatcher: return QStringLiteral("StartWatcher");
    case MacMenuItem::StopWatcher: return QStringLiteral("StopWatcher");
    case MacMenuItem::Preferences: return QStringLiteral("Preferences");
    case MacMenuItem::CheckforUpdates: return QStringLiteral("CheckforUpdates");
    case MacMenuItem::Help: return QStringLiteral("Help");
    case MacMenuItem::AboutCorvaneAgent: return QStringLiteral("AboutCorvaneAgent");
    case MacMenuItem::LogOut: return QStringLiteral("LogOut");
    case MacMenuItem::Quit: return QStringLiteral("Quit");
    case MacMenuItem::None: return QStringLiteral("None");
    }
    // Reached only by a number that is no enumerator, such as 3 or 9, which the enumeration leaves
    // out; the name is empty then.
    return {};
}
