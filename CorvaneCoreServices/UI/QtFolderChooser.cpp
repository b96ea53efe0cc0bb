/*
 * Runs an application-modal folder dialog and returns the first selected path, or nothing when the
 * user cancels or no path is selected.
 */
#include "UI/QtFolderChooser.h"

#include <QFileDialog>

std::optional<QString> QtFolderChooser::chooseFolder(const QString& prompt)
{
    QFileDialog dialog;
    // An empty prompt leaves the accept button with the dialog's own label.
    if (!prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
