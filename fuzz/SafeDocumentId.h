#pragma once

#include "Links/DocumentIdCheck.h"

#include <QString>

#include <cstdlib>

// An id that passes the check must be harmless in a request path or a file
// name; one that is not ends the run as a finding.
inline void requireHarmlessWhenValid(const QString& documentID)
{
    if (!DocumentIdCheck::isValid(documentID))
        return;
    if (documentID.contains(u'/') || documentID.contains(QLatin1StringView("..")) || documentID.contains(u' ')
        || documentID.contains(QChar(u'\0')) || documentID.contains(u'\\'))
        std::abort();
}
