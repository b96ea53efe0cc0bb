#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// A link to a chosen server document, as it goes into the document that a
// desktop application shows. Made from the entry that the file-picker dialog
// or an automation run gives of the document: "cvl" (its "cvl:" link), "id",
// "latest" (the id of its latest version), "name" and "extension"; a member
// that is not text counts as absent.
struct DocumentHyperlink {
    // Where a link points: the document's number and version, and the link text.
    struct Target {
        QString number;
        QString version;
        QString link;
        bool operator==(const Target&) const = default;
    };

    // The entry's members; "latest" is the chosen id when the entry has none,
    // and the link's "cvl:" becomes "cvl://", as the applications' link fields expect.
    static DocumentHyperlink fromEntry(const QVariantMap& entry);

    // The members as the insertion's log line shows them: "[<id> <latest> <link> <name>.<extension>]".
    QString described() const;

    // The number of the chosen id, and either its version or, for
    // `latestVersion`, the latest one, which then replaces the chosen version
    // after the link's "ver=". An id that is not "<library>!<number>.<version>"
    // gives no version to replace.
    Target target(bool latestVersion) const;

    std::optional<QString> link;
    std::optional<QString> id;
    std::optional<QString> latest;
    std::optional<QString> name;
    std::optional<QString> extension;
};
