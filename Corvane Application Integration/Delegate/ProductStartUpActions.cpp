/*
 * Answers questions about a link from the link parsers and passes the work itself on to the Common
 * it is given. It keeps no state, so each question parses the link afresh.
 */
#include "Delegate/ProductStartUpActions.h"

#include "Delegate/AutomationEntries.h"
#include "Links/CVLHandler.h"
#include "Links/LinkRequest.h"

namespace {

// Turns the parser's success flag into an optional, so a handler whose parse failed never gets out
// to be asked for its verb.
std::optional<CVLHandler> parsed(const QString& link)
{
    CVLHandler handler;
    if (!handler.Parse(link))
        return std::nullopt;
    return handler;
}

}  // namespace

std::optional<QString> ProductStartUpActions::verbOf(const QString& link) const
{
    const std::optional<CVLHandler> handler = parsed(link);
    return handler ? std::optional<QString>(handler->getVerb()) : std::nullopt;
}

QStringList ProductStartUpActions::documentIDsOf(const QString& link) const
{
    const LinkRequest request = LinkRequest::of(link);
    // Ids are given only when the request is one to act on. For any other decision the list is
    // empty, which the name look-up takes as no document.
    return request.decision == LinkRequest::Decision::Act ? request.documentIDs : QStringList();
}

Common::CVLResult ProductStartUpActions::processCVLLink(Common& common, const QString& cvldlkLink, bool dlkFile)
{
    return common.processCVLLink(cvldlkLink, dlkFile);
}

Common::CVLResult ProductStartUpActions::processDLKFile(Common& common, const QString& dlkFilename)
{
    return common.processDLKFile(dlkFilename);
}

void ProductStartUpActions::saveAndSync(Common& common)
{
    common.saveAndSync();
}

bool ProductStartUpActions::invokeHookFunctions(Common& common, Mode mode)
{
    return AutomationEntries::invokeHookFunctions(common, mode);
}

bool ProductStartUpActions::automationFlow(Common& common, Mode mode)
{
    return AutomationEntries::automationFlow(common, mode);
}
