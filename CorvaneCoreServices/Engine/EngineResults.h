#pragma once

#include "Foundation/Enumerations.h"

#include <QJsonObject>
#include <QString>

// The records that the engine's operations return. Server steps lead with
// `state`; user actions lead with `status`.

// A check-in or release: whether it finished, and the text to show or log.
struct EngineStatus {
    bool status = false;
    QString message;
};

// What the server says about a document's check-out, with the signed-in user's access.
struct CheckedOutRecord {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString fullFileName;
    bool IsInUse = false;
    QString InUseBy;
    QString InUseByDescription;
    QString fileExt;
    QString operatorName;
    QString author;
    QString message;
    QString errorDescription;
    QJsonObject docProfile;
    Access_Level access = Access_Level::unknown;
};

struct ReplaceOriginalStep {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString message;
    QString errorDescription;
};

struct NewDocumentStep {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString newDocumentID;
    QString message;
    QString errorDescription;
};

struct NewVersionStep {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString newVersionDocID;
    QString message;
    QString errorDescription;
};
