#include "Delegate/ProductStartUpActions.h"

#include "Links/CVLHandler.h"

namespace {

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
    const std::optional<CVLHandler> handler = parsed(link);
    return handler ? handler->GetDocumentObjectID() : QStringList();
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
