#pragma once

#include <QString>

// Moves a document's local copy into the Trash, whatever "Permanently Delete"
// says, and once it went, its profile side file: the copy holds edits the user
// chose to drop, which must stay restorable. True when the copy went; failures
// are logged under `tag`.
bool trashDocumentAndSideFile(const QString& filePath, const QString& tag);
