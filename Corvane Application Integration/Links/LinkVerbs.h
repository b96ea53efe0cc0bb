#pragma once

#include <QString>

// The verbs a "cvl:" link may carry, compared with the link's normalised verb
// exactly, and which of the link's document ids each one acts on.
enum class LinkVerb {
    Download,
    CheckIn,
    CheckOut,
    Open,
    Print,
    SendCopy,
    SendLink,
    SendBoth,
    Reply,
    ReplyAll,
    Forward,
    OpenEmail,
    // A link without a verb opens its document.
    None,
};

enum class LinkIdSource {
    // The "docid" values, or when there are none the library and number.
    DocIDOrObjectID,
    // The "docid" values alone, whatever they hold.
    DocID,
    // The library and number, else the "docid" values.
    ObjectID,
};

struct LinkVerbRow {
    LinkVerb verb;
    const char* name;
    LinkIdSource ids;
    // Acts on the first of its ids alone.
    bool firstOnly;
    // What the link asks for, as the question before acting says it: "check out" the documents.
    const char* doing;
};

class LinkVerbs {
public:
    LinkVerbs() = delete;

    // The row of the verb; none for a verb outside the table.
    static const LinkVerbRow* rowOf(const QString& verb);
};
