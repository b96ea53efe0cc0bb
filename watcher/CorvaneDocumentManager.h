#pragma once

#include <QString>

// The watcher's one way to check a tracked document in: with the session the
// other programs share, renewed once when the server refuses its token.
class CorvaneDocumentManager {
public:
    // True when the engine reports the check-in as done; blocks while the server answers.
    bool pushDocument(const QString& documentID, const QString& filePath);
};
