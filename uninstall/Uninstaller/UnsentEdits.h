#pragma once

#include <QString>
#include <QStringList>

// The documents of the checkout folder whose edits may not be on the server:
// those the store names as waiting for a check-in or failed, those that
// differ from what the store recorded at their check-out, and those the store
// does not name at all. The removal never deletes a checkout folder that
// holds a file; the user is told about these before anything is removed.
class UnsentEdits {
public:
    UnsentEdits() = delete;

    // The checkout folder the programs use.
    static QString checkoutFolder();
    // The paths of the documents whose edits may not be on the server.
    static QStringList documents();
    // Whether the folder holds a file at any depth; only empty folders may go.
    static bool holdsAFile(const QString& folder);
};
