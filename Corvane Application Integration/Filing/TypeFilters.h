#pragma once

#include "Foundation/Enumerations.h"

#include <QString>

// The type-filter lists that the file-picker dialog offers, in the dialog's
// own format: entries "<caption>@<index>|<type codes>" joined by "$", the type
// codes joined by ",". The server matches the captions and codes letter for
// letter, misspellings included.
namespace TypeFilters {

// Every type the suite knows, 26 entries, index 0 to 25.
QString general();

// What the new-version window offers whatever the file: the general list's
// entries 0 to 14, Word's documents and templates, text and PDF.
QString wordVersions();

// The one-entry list (index 0) of the calling application: Word, Excel,
// Powerpoint, Keynote, Numbers and Pages their own, the PDF readers the PDF
// list, any other application the general list.
QString ofApplication(ApplicationType application);

// The list of a dotted lower-case extension, compared exactly: a Word, Excel,
// PowerPoint, Keynote, Numbers or Pages document's one-entry list, anything
// else the general list.
QString ofExtension(const QString& extension);

}  // namespace TypeFilters
