#pragma once

#include "FilePanels.h"

#include <QStringList>

namespace WebShellFixture {

// Answers the save panel with a path in a folder of the test, and the file
// chooser with what the test queued; records what each was asked.
class RecordingFilePanels : public FilePanels {
public:
    QString savePath(QWidget*, const QString& proposedName) override
    {
        offered << proposedName;
        return saveAs.isEmpty() ? QString() : folder + '/' + saveAs;
    }

    QStringList choose(QWidget*, Selection selection) override
    {
        selections << selection;
        return chosen;
    }

    // The folder the save panel answers in, and the name it answers with; no name cancels.
    QString folder;
    QString saveAs;
    QStringList chosen;

    QStringList offered;
    QList<Selection> selections;
};

}  // namespace WebShellFixture
