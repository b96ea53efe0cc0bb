/*
 * Supplies the file dialogs through a replaceable slot. A caller asks for the installed panels and
 * gets either those put in the slot or a shared desktop implementation built on Qt's file dialog.
 */
#include "FilePanels.h"

#include "Platform/PortSlot.h"

#include <QFileDialog>

namespace {

// The desktop's dialogs, each modal over the window that asks.
class DesktopFilePanels : public FilePanels {
public:
    QString savePath(QWidget* parent, const QString& proposedName) override
    {
        // The dialog itself asks before a file is replaced.
        return QFileDialog::getSaveFileName(parent, QString(), proposedName);
    }

    QStringList choose(QWidget* parent, Selection selection) override
    {
        QFileDialog dialog(parent);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
        switch (selection) {
        case Selection::OneFolder:
            // Directory mode makes folders the thing that can be chosen; the option below also
            // hides files from the list.
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            break;
        case Selection::SeveralFiles:
            dialog.setFileMode(QFileDialog::ExistingFiles);
            break;
        case Selection::OneFile:
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        }
        // The call returns only when the dialog closes, while its own event loop keeps handling
        // other events.
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.selectedFiles();
    }
};

}  // namespace

void FilePanels::install(std::shared_ptr<FilePanels> panels)
{
    portSlot<FilePanels>().install(std::move(panels));
}

std::shared_ptr<FilePanels> FilePanels::installed()
{
    // The slot is read on each call, so panels installed later replace the desktop's for the next
    // caller.
    if (std::shared_ptr<FilePanels> panels = portSlot<FilePanels>().installed())
        return panels;
    // Created on first use and shared by later callers.
    static const auto desktop = std::make_shared<DesktopFilePanels>();
    return desktop;
}
