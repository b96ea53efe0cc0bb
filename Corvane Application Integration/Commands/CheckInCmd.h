#pragma once

#include "Commands/DocumentCommand.h"

#include <optional>

class CheckInAndCheckOutManager;

// Checks in the local copies that the check-out left in the checkout folder,
// one engine per document.
class CheckInCmd : public DocumentCommand {
public:
    // Per id with a local copy: the engine's check-in result and empty texts.
    // An id whose profile names no file is skipped; one without a local copy
    // is notified and skipped.
    CommandResult execute() override;

private:
    // The check-out's file of the document: the name the check-out gave it,
    // directly in the checkout folder and not a link, since whatever lies
    // there is uploaded. None when there is no such file.
    static std::optional<QString> localCopyOf(CheckInAndCheckOutManager& engine, const QString& documentID,
                                              const QString& name, const QString& extension);
};
