#pragma once

#include <QString>

#include <memory>
#include <optional>

// Lets the user pick a folder. Each program with a user interface installs one
// at start-up; without one no panel can be shown.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;

    // Runs a modal panel that may choose and create folders, not files; its
    // accept button reads `prompt`, or the desktop's own word when that is empty.
    // Gives the chosen folder, or none when the user cancelled. Called on the
    // main thread only.
    virtual std::optional<QString> chooseFolder(const QString& prompt) = 0;

    static void install(std::shared_ptr<FolderChooser> chooser);
    static std::shared_ptr<FolderChooser> installed();
};
