#pragma once

#include "CheckInRowActions.h"

#include <functional>

// The resolve road's windows: the conflict options dialog and the upload
// window in its folder-chooser mode, each run modally.
class CheckInRowDialogs : public CheckInRowQuestions {
public:
    // The folder chosen for the file at the path; empty when none was chosen.
    // Tests put their own in the upload window's place.
    using ParentFolderChoice = std::function<QString(const QString& filePath)>;

    ConflictChoice askConflictOption(const CheckInRowTexts& row,
                                     Constants::ResolveConflictOption restriction) override;
    QString ShowPanelToChooseParentFolder(const QString& filePath) override;

    static void setParentFolderChoice(ParentFolderChoice choice);
};
