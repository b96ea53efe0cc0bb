// The document commands and the link insertion.
#include "Common/Common.h"

#include "Commands/CheckInCmd.h"
#include "Commands/CheckOutCmd.h"
#include "Commands/DownloadDocumentsCmd.h"
#include "Session/Global.h"

namespace {

// Runs the document commands and inserts document links. The download, check-out and check-in
// methods differ only in the command type they give this template, which builds a new command for
// each call, passes the ids under the key "docs" and then executes it, so no state carries over
// between calls. Link insertion instead picks an action name from the active application.
template <typename Command>
CommandResult runCommand(const QStringList& docIDs)
{
    Command command;
    command.initialize({{QStringLiteral("docs"), docIDs}});
    return command.execute();
}

QString insertAction(ApplicationType application)
{
    switch (application) {
    case ApplicationType::Excel:
        return QStringLiteral("InsertExcelLink");
    case ApplicationType::Powerpoint:
        return QStringLiteral("InsertPowerpointLink");
    // Every type other than Excel and Powerpoint, mail and PDF types included, gets the Word
    // action.
    default:
        return QStringLiteral("InsertWordLink");
    }
}

}  // namespace

CommandResult Common::downloadDocuments(const QStringList& docIDs) const
{
    return runCommand<DownloadDocumentsCmd>(docIDs);
}

CommandResult Common::checkOutDocument(const QStringList& docIDs) const
{
    return runCommand<CheckOutCmd>(docIDs);
}

CommandResult Common::checkInDocument(const QStringList& docIDs) const
{
    return runCommand<CheckInCmd>(docIDs);
}

void Common::executeHyperlink(const QString& cvlDescr, const QString& docID, const QString& vers,
                              const QString& cvlentry, const QString& docName) const
{
    // Only the visible text is stripped; the document name is passed on unchanged.
    const QString displayText = Global::hasSpecialCharacters(cvlDescr) ? Global::stripSpecialCharacters(cvlDescr)
                                                                       : cvlDescr;
    // A failure is logged by the insertion itself.
    Global::insertHyperLink(insertAction(getActiveApplication()), docID, vers, cvlentry, docName, displayText);
}
