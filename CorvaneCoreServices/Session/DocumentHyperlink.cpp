/*
 * Turns a picked document's entry into typed members, and those into the number, version and link
 * text to insert. A missing member stays unset until target() builds its result, where it becomes
 * empty text.
 */
#include "Session/DocumentHyperlink.h"

#include "Foundation/DebugDescription.h"
#include "Platform/PlistValue.h"
#include "Session/Global.h"

namespace {

struct DocumentParts {
    QString number;
    QString version;
};

DocumentParts partsOf(const std::optional<QString>& documentID)
{
    QString database;
    DocumentParts parts;
    if (documentID)
        Global::getDocumentInfo(*documentID, database, parts.number, parts.version);
    return parts;
}

}  // namespace

DocumentHyperlink DocumentHyperlink::fromEntry(const QVariantMap& entry)
{
    DocumentHyperlink hyperlink;
    hyperlink.link = PlistValue::stringValue(entry, QStringLiteral("cvl"));
    hyperlink.id = PlistValue::stringValue(entry, QStringLiteral("id"));
    hyperlink.latest = PlistValue::stringValue(entry, QStringLiteral("latest"));
    hyperlink.name = PlistValue::stringValue(entry, QStringLiteral("name"));
    hyperlink.extension = PlistValue::stringValue(entry, QStringLiteral("extension"));
    if (!hyperlink.latest)
        hyperlink.latest = hyperlink.id;
    if (hyperlink.link)
        hyperlink.link->replace(QStringLiteral("cvl:"), QStringLiteral("cvl://"));
    return hyperlink;
}

QString DocumentHyperlink::described() const
{
    return QStringLiteral("[%1 %2 %3 %4.%5]")
        .arg(debugDescription(id), debugDescription(latest), debugDescription(link), debugDescription(name),
             debugDescription(extension));
}

DocumentHyperlink::Target DocumentHyperlink::target(bool latestVersion) const
{
    const DocumentParts chosen = partsOf(id);
    Target result{chosen.number, chosen.version, link.value_or(QString())};
    if (!latestVersion)
        return result;
    result.version = partsOf(latest).version;
    // Both versions must be known. An empty chosen one would match a bare ver= and leave the old
    // number behind the new, and an empty latest one would strip the number from the link. With
    // versions 1 and 3, ver=1 becomes ver=3.
    if (!chosen.version.isEmpty() && !result.version.isEmpty())
        result.link.replace(QStringLiteral("ver=") + chosen.version, QStringLiteral("ver=") + result.version);
    return result;
}
