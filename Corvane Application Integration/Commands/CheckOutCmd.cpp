/*
 * Runs the engine's check-out for each id in turn. Each id adds one entry to each of the four
 * lists, so here equal indexes mean the same document.
 */
#include "Commands/CheckOutCmd.h"

#include "Engine/CheckInAndCheckOutManager.h"

CommandResult CheckOutCmd::execute()
{
    return forEachDocument([](CheckInAndCheckOutManager& engine, const QString& documentID, CommandResult& result) {
        const OpenDocumentResult checkedOut = engine.checkOutDocument(documentID);
        result.status << checkedOut.status;
        result.message << checkedOut.message;
        result.errorDescription << checkedOut.message;
        result.downloadDocumentsPath << checkedOut.filePath;
    });
}
