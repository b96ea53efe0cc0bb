#pragma once

#include "Delegate/StartUpActions.h"

#include <QString>

// What the look-up of a link's document name came to: the name to show
// (possibly empty), and whether the application is to end now.
struct LinkDocumentLookup {
    QString fileName;
    bool terminate = false;

    bool operator==(const LinkDocumentLookup&) const = default;
};

// The name of the document a `cvl:` link acts on, for the splash. Asking the
// server for it is where a link's sign-in is first checked and renewed, and
// where the administrator's extension policy stops a document before anything
// is downloaded. Runs on the main thread: the sign-in window and the policy
// alert may show, and the server requests block until answered.
class LinkDocumentName {
public:
    LinkDocumentName() = delete;

    static LinkDocumentLookup getfilenamesFromSupportedCommands(const QString& cvlLink, const StartUpActions& actions);
};
