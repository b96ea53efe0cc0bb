#pragma once

#include "Foundation/RawValue.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The removal of the product as a fixed, numbered list of tasks, with the path
// lists that some tasks work through. The uninstaller and its privileged helper
// both compile this table: the uninstaller asks how many tasks there are and
// has the helper run them by number; the helper looks each number up here.
//
// The paths are written as the product names them everywhere else (macOS
// layout); UninstallPaths says where each lies on this system.
class UninstallerConstants {
public:
    UninstallerConstants() = delete;

    enum class Operation { remove, stop, unload, removeFromLoginItem, removeAll, kill, quit, removeFromDock };

    enum class Task : long long {
        Task1 = 0, Task2, Task3, Task4, Task5, Task6, Task7, Task8, Task9, Task10,
        Task11, Task12, Task13, Task14, Task15, Task16, Task17, Task18, Task19, Task20,
    };

    // The keys of a task record.
    enum class Keys { path, operation, task, description };

    // The names of the path lists, as the removeAll tasks give them.
    enum class FoldersToBeRemove {
        FilesInScriptFolder, FilesInCorvaneFolder, workflowFilesAtRootLevel, workflowFilesAtUserLevel,
        syncDiskApps, task, none,
    };

    // A task record: "path", "operation" and "description".
    using TaskRecord = QMap<QString, QString>;

    static const QString ApplicationCorvaneFolder;
    // Relative to a user library folder.
    static const QString logsPath;
    static const QString adobeJSExtPath;
    static const QString unInstallerApp;

    // The lists keep their order: the helper removes the entries in list
    // order and restores them in reverse order.
    static const QStringList& FilesInScriptFolder();
    static const QStringList& FilesInCorvaneFolder();
    // The applications of a sibling product that shares the applications
    // folder: only looked for, never removed.
    static const QStringList& syncDiskApps();
    // Relative to the user's library folder.
    static const QStringList& workflowFilesAtUserLevel();
    static const QStringList& workflowFilesAtRootLevel();

    // The fourteen tasks, numbered 0 to 13.
    static const QMap<int, TaskRecord>& TaskList();
    // The record of a task number; none for a number the table lacks.
    static std::optional<TaskRecord> task(long long number);
};

template <>
struct RawValueTable<UninstallerConstants::Operation> {
    using enum UninstallerConstants::Operation;
    static constexpr auto entries = std::to_array<TextEntry<UninstallerConstants::Operation>>({
        {remove, u"remove"}, {stop, u"stop"}, {unload, u"unload"}, {removeFromLoginItem, u"removeFromLoginItem"},
        {removeAll, u"removeAll"}, {kill, u"kill"}, {quit, u"quit"}, {removeFromDock, u"removeFromDock"}});
};

template <>
struct RawValueTable<UninstallerConstants::Task> {
    using enum UninstallerConstants::Task;
    static constexpr auto entries = std::to_array<IntegerEntry<UninstallerConstants::Task>>({
        {Task1, 0}, {Task2, 1}, {Task3, 2}, {Task4, 3}, {Task5, 4}, {Task6, 5}, {Task7, 6},
        {Task8, 7}, {Task9, 8}, {Task10, 9}, {Task11, 10}, {Task12, 11}, {Task13, 12}, {Task14, 13},
        {Task15, 14}, {Task16, 15}, {Task17, 16}, {Task18, 17}, {Task19, 18}, {Task20, 19}});
};

template <>
struct RawValueTable<UninstallerConstants::Keys> {
    using enum UninstallerConstants::Keys;
    static constexpr auto entries = std::to_array<TextEntry<UninstallerConstants::Keys>>({
        {path, u"path"}, {operation, u"operation"}, {task, u"task"}, {description, u"description"}});
};

template <>
struct RawValueTable<UninstallerConstants::FoldersToBeRemove> {
    using enum UninstallerConstants::FoldersToBeRemove;
    static constexpr auto entries = std::to_array<TextEntry<UninstallerConstants::FoldersToBeRemove>>({
        {FilesInScriptFolder, u"FilesInScriptFolder"}, {FilesInCorvaneFolder, u"FilesInCorvaneFolder"},
        {workflowFilesAtRootLevel, u"workflowFilesAtRootLevel"}, {workflowFilesAtUserLevel, u"workflowFilesAtUserLevel"},
        {syncDiskApps, u"syncDiskApps"}, {task, u"task"}, {none, u""}});
};
