/*
 * Keeps the link verbs in one constant table and finds a row by a linear, case-sensitive search on
 * its name. The returned pointer refers to static storage, so the caller neither frees it nor
 * outlives it.
 */
#include "Links/LinkVerbs.h"

#include <array>

namespace {

using enum LinkVerb;
using enum LinkIdSource;

// The last row's empty name is what an empty verb finds. More rows than the stated 13 do not
// compile, while a larger size would add zeroed rows at the end, each with a null name.
constexpr std::array<LinkVerbRow, 13> kVerbs{{
    {Download, "Corvane.cvCommands.WWebDownloadCmd", DocIDOrObjectID, false, "download"},
    {CheckIn, "Corvane.cvCommands.WFileCheckinCmd", DocIDOrObjectID, false, "check in"},
    {CheckOut, "Corvane.cvCommands.WFileCheckoutCmd", DocIDOrObjectID, false, "check out"},
    {Open, "Corvane.cvCommands.WShellFileOpenCmd", ObjectID, true, "open"},
    {Print, "Corvane.cvCommands.WShellFilePrintCmd", DocIDOrObjectID, false, "print"},
    {SendCopy, "Corvane.cvCommands.WSendCopyCmd", DocID, false, "mail copies of"},
    {SendLink, "Corvane.cvCommands.WSendLinkCmd", DocID, false, "mail links to"},
    {SendBoth, "Corvane.cvCommands.WSendCopyAndLinkCmd", DocID, false, "mail copies of and links to"},
    {Reply, "Corvane.cvCommands.WReplyCmd", ObjectID, false, "reply to"},
    {ReplyAll, "Corvane.cvCommands.WReplyAllCmd", ObjectID, false, "reply to all of"},
    {Forward, "Corvane.cvCommands.WForwardCmd", ObjectID, false, "forward"},
    {OpenEmail, "Corvane.cvCommands.WFileOpenEMLReadonlyCmd", ObjectID, false, "open"},
    {None, "", ObjectID, true, "open"},
}};

}  // namespace

const LinkVerbRow* LinkVerbs::rowOf(const QString& verb)
{
    for (const LinkVerbRow& row : kVerbs)
        if (verb == QLatin1StringView(row.name))
            return &row;
    return nullptr;
}
