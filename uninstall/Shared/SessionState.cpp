/*
 * Decides from the recorded session whether a put back is still owed; fields that are missing or
 * of another type count as false or empty.
 */
#include "SessionState.h"

namespace SessionState {

bool awaitsPutBack(const QJsonObject& state)
{
    if (state.value(kPutBack).toBool())
        return false;
    const QJsonObject units = state.value(kUnits).toObject();
    for (auto unit = units.begin(); unit != units.end(); ++unit) {
        const QJsonObject known = unit.value().toObject();
        if (known.value(kEnabled).toBool() || known.value(kActive).toBool())
            return true;
    }
    return state.value(kAgentWasRunning).toBool();
}

}  // namespace SessionState
