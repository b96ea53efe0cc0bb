#pragma once

#include <QJsonObject>
#include <QString>

// How the user's session was before a removal, as the uninstaller keeps it in
// the run's record through the helper (setSessionState): which of the suite's
// units were enabled and running, whether the agent ran, and which desktop
// entries the install had registered. The uninstaller stops and quits what
// ran, as the user, before the helper moves anything; only the uninstaller
// can start it again, so a run cut short in between must stay until a put
// back has done so.
namespace SessionState {

// {"<unit>": {"enabled": bool, "active": bool}, ...}
inline const QString kUnits = QStringLiteral("units");
inline const QString kEnabled = QStringLiteral("enabled");
inline const QString kActive = QStringLiteral("active");
// bool
inline const QString kAgentWasRunning = QStringLiteral("agentWasRunning");
// ["<file name of a desktop entry>", ...]
inline const QString kDesktopEntries = QStringLiteral("desktopEntries");
// true once a put back brought the session back as it was.
inline const QString kPutBack = QStringLiteral("putBack");

// Whether the run changes the session from `state` (a unit that it stops
// was enabled or running, or the agent that it quits ran) and no put back
// has brought it back since.
bool awaitsPutBack(const QJsonObject& state);

}  // namespace SessionState
