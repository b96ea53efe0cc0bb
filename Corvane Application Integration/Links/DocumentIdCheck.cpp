#include "Links/DocumentIdCheck.h"

#include <algorithm>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isLibraryCharacter(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'-';
}

template <typename Predicate>
bool consistsOf(QStringView text, qsizetype maximumLength, Predicate allowed)
{
    return !text.isEmpty() && text.size() <= maximumLength && std::all_of(text.begin(), text.end(), allowed);
}

}  // namespace

bool DocumentIdCheck::isValid(QStringView documentID)
{
    const qsizetype bang = documentID.indexOf(u'!');
    if (bang < 0)
        return false;
    const QStringView numberAndVersion = documentID.mid(bang + 1);
    const qsizetype dot = numberAndVersion.indexOf(u'.');
    if (dot < 0)
        return false;
    return consistsOf(documentID.left(bang), MaximumLibraryLength, isLibraryCharacter)
        && consistsOf(numberAndVersion.left(dot), MaximumNumberLength, isAsciiDigit)
        && consistsOf(numberAndVersion.mid(dot + 1), MaximumNumberLength, isAsciiDigit);
}
