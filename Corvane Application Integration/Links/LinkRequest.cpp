#include "Links/LinkRequest.h"

#include "Links/CVLHandler.h"
#include "Links/DocumentIdCheck.h"
#include "Session/Global.h"

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("cvAI:CMMN:CVL");
// Ids the question lists by name; more are counted.
constexpr qsizetype kNamedDocuments = 3;
// No host name is longer; a longer "dms" is cut in the question.
constexpr qsizetype kShownServerLength = 253;

QStringList idsOf(const CVLHandler& handler, LinkIdSource source)
{
    switch (source) {
    case LinkIdSource::DocIDOrObjectID:
        return handler.DocID().isEmpty() ? handler.GetDocumentObjectID() : handler.DocID();
    case LinkIdSource::DocID:
        return handler.DocID();
    case LinkIdSource::ObjectID:
        return handler.GetDocumentObjectID();
    }
    return {};
}

QString shownServer(const QString& server)
{
    return server.size() <= kShownServerLength ? server : server.left(kShownServerLength) + QStringLiteral("...");
}

// "the document A", "the documents A, B and C", "40 documents (A, B, C and 37 more)".
QString documentsNamed(const QStringList& ids)
{
    if (ids.size() == 1)
        return QStringLiteral("the document ") + ids.first();
    const QStringList named = ids.mid(0, kNamedDocuments);
    const QString listed = named.mid(0, named.size() - 1).join(QStringLiteral(", "));
    if (ids.size() <= kNamedDocuments)
        return QStringLiteral("the documents %1 and %2").arg(listed, named.last());
    return QStringLiteral("%1 documents (%2 and %3 more)")
        .arg(ids.size())
        .arg(named.join(QStringLiteral(", ")))
        .arg(ids.size() - named.size());
}

}  // namespace

LinkRequest LinkRequest::of(const QString& link)
{
    LinkRequest request;
    CVLHandler handler;
    if (link.isEmpty() || !handler.Parse(link))
        return request;
    request.verb = handler.getVerb();
    request.server = handler.Server();
    request.row = LinkVerbs::rowOf(request.verb);
    if (!request.row) {
        request.decision = Decision::OtherVerb;
        return request;
    }
    // Counted before anything is checked or logged per id.
    const QStringList named = idsOf(handler, request.row->ids);
    if (named.size() > MaximumDocuments) {
        CORVANE_LOG(QStringLiteral("Link names %1 documents, more than %2").arg(named.size()).arg(MaximumDocuments),
                    LogLevel::Warning, kTag);
        request.decision = Decision::TooManyDocuments;
        return request;
    }
    const auto invalid = std::find_if_not(named.cbegin(), named.cend(),
                                          [](const QString& id) { return DocumentIdCheck::isValid(id); });
    if (invalid != named.cend()) {
        CORVANE_LOG("Invalid document id in link : " + CVLHandler::logged(*invalid), LogLevel::Warning, kTag);
        return request;
    }
    request.documentIDs = request.row->firstOnly ? named.mid(0, 1) : named;
    request.decision = Decision::Act;
    return request;
}

std::optional<QString> LinkRequest::refusal() const
{
    switch (decision) {
    case Decision::NotALink:
        return NotALinkMessage;
    case Decision::TooManyDocuments:
        return QStringLiteral("The link names more than %1 documents. A link may name at most %1.")
            .arg(MaximumDocuments);
    case Decision::OtherVerb:
    case Decision::Act:
        break;
    }
    return std::nullopt;
}

bool LinkRequest::asksFirst() const
{
    return decision == Decision::Act && !documentIDs.isEmpty()
        && (row->verb == LinkVerb::CheckIn || documentIDs.size() > 1);
}

QString LinkRequest::question(const QString& configuredServer, bool foreignServer, bool withAction) const
{
    const QString foreign =
        QStringLiteral("This link names the server \"%1\", which is not the server you are connected to.")
            .arg(shownServer(server));
    if (!withAction)
        return foreign + QStringLiteral(" Continue with \"%1\"?").arg(configuredServer);
    const QString asks = QStringLiteral("asks to %1 %2 on the server \"%3\". Continue?")
                             .arg(QString::fromLatin1(row->doing), documentsNamed(documentIDs), configuredServer);
    return foreignServer ? foreign + QStringLiteral(" It ") + asks : QStringLiteral("This link ") + asks;
}
