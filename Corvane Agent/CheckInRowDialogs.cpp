/*
 * Runs the modal questions asked while a failed check-in is resolved and turns each window's
 * answer into a plain value. The folder question goes to a replaceable function first and opens
 * the upload window only when none is set. That function is shared by all instances and stays in
 * force until it is set again.
 */
#include "CheckInRowDialogs.h"

#include "AppDelegate.h"
#include "ConflictOptionsViewController.h"
#include "UploadViewController.h"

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
    // After a cancel the option is only a filler, so callers must look at the first value before
    // using it.
    return {ok, ok ? dialog.getCheckInOption() : CheckInOptions::NewDocument};
}

QString CheckInRowDialogs::ShowPanelToChooseParentFolder(const QString& filePath)
{
    if (parentFolderChoice())
        return parentFolderChoice()(filePath);
    // The upload window counts among the open windows while it runs.
    AppDelegate* delegate = AppDelegate::applicationDelegate();
    if (delegate)
        delegate->setOpenMenuItems(delegate->OpenMenuItems() + 1);
    const std::optional<QString> folder = UploadViewController::chooseFolder(filePath);
    // The count may have changed while the window ran; the check keeps it from falling below zero.
    if (delegate && delegate->OpenMenuItems() >= 1)
        delegate->setOpenMenuItems(delegate->OpenMenuItems() - 1);
    return folder.value_or(QString());
}

void CheckInRowDialogs::setParentFolderChoice(ParentFolderChoice choice)
{
    // Setting an empty function brings the upload window back.
    parentFolderChoice() = std::move(choice);
}
