#pragma once

#include "CheckInRowActions.h"

#include <functional>

// The resolve road's windows: the conflict options dialog, run modally, and
// the server folder chooser for a new document, which the upload window
// provides in its folder-chooser mode once it is connected here.
class CheckInRowDialogs : public CheckInRowQuestions {
public:
    // The folder chosen for the file at the path; empty when none was chosen.
    using ParentFolderChoice = std::function<QString(const QString& filePath)>;

    ConflictChoice askConflictOption(const CheckInRowTexts& row,
                                     Constants::ResolveConflictOption restriction) override;
    // Without a chooser connected no folder can be chosen.
    QString ShowPanelToChooseParentFolder(const QString& filePath) override;

    static void setParentFolderChoice(ParentFolderChoice choice);
};
