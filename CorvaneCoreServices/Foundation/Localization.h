#pragma once

#include <QString>

// The one translation lookup of the framework: the English text is the key,
// and without a translation for it the English text itself comes back.
QString localized(const char* english);
