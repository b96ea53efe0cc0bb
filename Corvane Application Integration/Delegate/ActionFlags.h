#pragma once

#include "Foundation/Enumerations.h"

#include <QString>
#include <QStringList>

#include <optional>

class Common;

// The names under which the watcher finds the action under way for one
// desktop application.
struct ActionFlagNames {
    QString executionActionFlag;
    QString currentActionFlag;

    bool operator==(const ActionFlagNames&) const = default;
};

// What the application leaves for the watcher while it carries out its one
// action: the execution and current flags, the save-and-sync marker and the
// tracking notice. Reads the launch through `common` and `launchArguments`
// (entry 0 the program path).
class ActionFlags {
public:
    ActionFlags(const Common& common, QStringList launchArguments);

    // The mode is not read; an application outside the table gives empty names.
    ActionFlagNames getActionFlags(Mode mode, const QString& applicationType) const;
    void setAppleScriptFlag(Mode mode, const QString& applicationType) const;
    void notifyWatcher(Mode mode, const ActionFlagNames& flags) const;
    void resetAppleScriptFlag(Mode mode, const QString& applicationType) const;

    // The file name of the document a save mode works on: the last path
    // component of launch argument 4 ("Save", "SaveNewVersion") or 3
    // ("SaveAndSync"). Absent for other modes and when the argument is missing.
    static std::optional<QString> documentName(Mode mode, const QStringList& launchArguments);

private:
    const Common& m_common;
    QStringList m_launchArguments;
};
