#pragma once

#include "Commands/DocumentCommand.h"

// Checks the documents out into the checkout folder, one engine per document.
class CheckOutCmd : public DocumentCommand {
public:
    // Per id: the engine's status, its message as message and as error
    // description, and its file path, which a failure lists too.
    CommandResult execute() override;
};
