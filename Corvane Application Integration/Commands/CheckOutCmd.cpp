#include "Commands/CheckOutCmd.h"

#include "Engine/CheckInAndCheckOutManager.h"

CommandResult CheckOutCmd::execute()
{
    logBeginExecute();
    CommandResult result;
    if (!update())
        return result;
    for (const QString& documentID : *documentIDs()) {
        CheckInAndCheckOutManager engine;
        const OpenDocumentResult checkedOut = engine.checkOutDocument(documentID);
        result.status << checkedOut.status;
        result.message << checkedOut.message;
        result.errorDescription << checkedOut.message;
        result.downloadDocumentsPath << checkedOut.filePath;
    }
    return result;
}
