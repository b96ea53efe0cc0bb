#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// The panels the web shell asks the user with: where a file is saved, and
// which files or folders a page's file input gets. The program uses the
// desktop's dialogs; a test installs its own answers.
class FilePanels {
public:
    virtual ~FilePanels() = default;

    // The full path the user confirmed for a file proposed as `proposedName`,
    // having agreed to replace a file already there; empty when cancelled.
    virtual QString savePath(QWidget* parent, const QString& proposedName) = 0;

    enum class Selection { OneFile, SeveralFiles, OneFolder };
    // The paths the user chose, none when cancelled. A folder selection offers folders only.
    virtual QStringList choose(QWidget* parent, Selection selection) = 0;

    static void install(std::shared_ptr<FilePanels> panels);
    // The installed panels, else the desktop's.
    static std::shared_ptr<FilePanels> installed();
};
