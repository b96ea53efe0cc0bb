#include "CheckInRowDialogs.h"

#include "ConflictOptionsViewController.h"

#include "Session/Global.h"

#include <QFileIconProvider>
#include <QFileInfo>

namespace {

CheckInRowDialogs::ParentFolderChoice& parentFolderChoice()
{
    static CheckInRowDialogs::ParentFolderChoice choice;
    return choice;
}

}  // namespace

ConflictChoice CheckInRowDialogs::askConflictOption(const CheckInRowTexts& row,
                                                    Constants::ResolveConflictOption restriction)
{
    ConflictOptionsViewController dialog;
    dialog.setModalWindow(true);
    dialog.setDocumentInfo(QFileIconProvider().icon(QFileInfo(row.filePath)), row.summaryText, row.descriptionText,
                           restriction);
    const bool ok = dialog.exec() == ConflictOptionsViewController::OKResponse;
    return {ok, ok ? dialog.getCheckInOption() : CheckInOptions::NewDocument};
}

QString CheckInRowDialogs::ShowPanelToChooseParentFolder(const QString& filePath)
{
    if (!parentFolderChoice()) {
        CORVANE_LOG(QStringLiteral("no folder chooser to choose the new document's folder"), LogLevel::Info,
                    "MENULET:CR");
        return QString();
    }
    return parentFolderChoice()(filePath);
}

void CheckInRowDialogs::setParentFolderChoice(ParentFolderChoice choice)
{
    parentFolderChoice() = std::move(choice);
}
