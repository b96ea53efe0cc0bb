#pragma once

#include "Links/LinkVerbs.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a "cvl:" link asks for, decided before anything acts on it. Every value
// of a link is untrusted: a text that does not parse as a link, or a link whose
// document ids have another shape than the server's, is no link of ours and is
// refused whole, and so is a link that names more documents than anyone picks
// at once.
class LinkRequest {
public:
    static constexpr qsizetype MaximumDocuments = 100;
    static inline const QString NotALinkMessage = QStringLiteral("The link is not a Corvane link.");

    enum class Decision { NotALink, OtherVerb, TooManyDocuments, Act };

    // Parses the link and decides.
    static LinkRequest of(const QString& link);

    // What the user is told of a refused link; none when the link is not refused.
    std::optional<QString> refusal() const;
    // Whether the user is asked before the link acts: a check-in sends the
    // user's local edit and gives up the lock, and more than one document is
    // more than one click on a link should handle unasked.
    bool asksFirst() const;
    // The question that comes before acting, naming the documents (or their
    // number) and the server. `foreignServer`: the link names a server other
    // than `configuredServer`. `withAction`: the question names what the link
    // asks for; without it, it only asks whether to go on with the configured server.
    QString question(const QString& configuredServer, bool foreignServer, bool withAction) const;

    Decision decision = Decision::NotALink;
    // The normalised verb; empty when the link does not parse.
    QString verb;
    // Set unless the link does not parse or its verb is outside the table.
    const LinkVerbRow* row = nullptr;
    // The link's "dms" value.
    QString server;
    // With Act: the ids the verb acts on, in link order, all of the allowed shape.
    QStringList documentIDs;
};
