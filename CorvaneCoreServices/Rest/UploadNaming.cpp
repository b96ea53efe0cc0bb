/*
 * Derives the file name and description for an upload from a local path or a text the caller
 * gives. Two cuts are combined: one drops the last parenthesis part, such as the number and
 * version of a checked-out document, the other strips the copy prefix. The entry points differ in
 * which cuts they apply.
 */
#include "Rest/UploadNaming.h"

#include "Foundation/ExtendString.h"
#include "Session/Global.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The text before the last "(" of the base name when `keep` accepts what follows it.
template <typename Accept>
QString cutAtParenthesis(const QString& path, Accept keep)
{
    const QString base = ExtendString::fileName(path);
    // For the base "Plan (a) (12.v3)" the last "(" is at index 9, so the result is "Plan (a)".
    const qsizetype parenthesis = base.lastIndexOf(QLatin1Char('('));
    if (parenthesis < 0 || !keep(base.mid(parenthesis)))
        return base;
    // A base that is nothing but a parenthesis, such as "(12.v3)", is kept whole, since the cut
    // would leave no description.
    const QString candidate = base.left(parenthesis).trimmed();
    return candidate.isEmpty() ? base : candidate;
}

}  // namespace

QString UploadNaming::fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString UploadNaming::checkedOutDescription(const QString& path)
{
    // The ".v" test lets "Budget (final)" keep its parenthesis, while "Budget (12.v3)" becomes
    // "Budget".
    return withoutCopyPrefix(
        cutAtParenthesis(path, [](const QString& rest) { return rest.contains(QLatin1String(".v")); }));
}

QString UploadNaming::descriptionBeforeParenthesis(const QString& path)
{
    return cutAtParenthesis(path, [](const QString&) { return true; });
}

QString UploadNaming::withoutCopyPrefix(const QString& description)
{
    if (!description.startsWith(Global::FILENAME_PREFIX))
        return description;
    const QString rest =
        description.mid(description.lastIndexOf(Global::FILENAME_PREFIX) + Global::FILENAME_PREFIX_LENGTH);
    // The copies the integration application makes carry a number of their own
    // after the prefix: ".corvCopy__<number>_<name>".
    static const QRegularExpression copyNumber(QStringLiteral("^_[0-9]+_"));
    const QRegularExpressionMatch number = copyNumber.match(rest);
    // "_12_Plan" becomes "Plan", but a rest that is only "_12_" stays, since cutting it would
    // leave nothing.
    return number.hasMatch() && number.capturedLength() < rest.size() ? rest.mid(number.capturedLength()) : rest;
}

UploadNaming::ReplaceNames UploadNaming::replaceNames(const QString& filePath, const QString& fileDescription)
{
    const QString name = fileName(fileDescription.isEmpty() ? filePath : fileDescription);
    return {name, withoutCopyPrefix(descriptionBeforeParenthesis(name))};
}

QString UploadNaming::newContentDescription(const QString& filePath, const QString& fileDescr)
{
    return fileDescr.isEmpty() ? checkedOutDescription(filePath) : descriptionBeforeParenthesis(fileDescr);
}

QString UploadNaming::emailDescription(const QString& filePath, const QString& fileDescr, const QString& subject)
{
    if (!subject.isEmpty())
        return subject;
    if (!fileDescr.isEmpty())
        return ExtendString::fileName(fileDescr);
    return withoutCopyPrefix(descriptionBeforeParenthesis(filePath));
}
