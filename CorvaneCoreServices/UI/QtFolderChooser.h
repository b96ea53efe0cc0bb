#pragma once

#include "Platform/FolderChooser.h"

// The folder chooser of the programs with a user interface: the desktop's
// folder dialog, with the program raised in front of the others.
class QtFolderChooser : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const QString& prompt) override;
};
