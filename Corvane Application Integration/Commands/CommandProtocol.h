#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>

// What a command reports: one entry per document it handled, by each
// command's own rules, so the lists need not have the same length.
struct CommandResult {
    QList<bool> status;
    QStringList message;
    QStringList errorDescription;
    QStringList downloadDocumentsPath;

    bool operator==(const CommandResult&) const = default;
};

// A document verb of a link or of a launch mode. A command object is made,
// initialised and executed once.
class CommandProtocol {
public:
    virtual ~CommandProtocol() = default;

    // `params` holds the document ids under "docs".
    virtual bool initialize(const QVariantMap& params) = 0;
    virtual bool update() = 0;
    virtual CommandResult execute() = 0;
};
