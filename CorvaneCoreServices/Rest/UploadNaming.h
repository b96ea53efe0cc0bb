#pragma once

#include <QString>

// The names an upload derives from a local file's path. Checked-out documents
// are stored as "<description> (<number>.v<version>).<extension>", temporary
// upload copies carry the prefix ".corvCopy_", and those of the integration
// application a number after it: ".corvCopy__<number>_<name>".
namespace UploadNaming {

// The last path component.
QString fileName(const QString& path);
// The base name up to its last "(", trimmed, when the rest holds ".v"; else the
// whole base name. The copy prefix is taken off.
QString checkedOutDescription(const QString& path);
// The base name up to its last "(", trimmed, whatever follows it; else the whole base name.
QString descriptionBeforeParenthesis(const QString& path);
// The text after the last copy prefix when it begins with one, and after the
// copy's number that follows the prefix.
QString withoutCopyPrefix(const QString& description);

// The names of a replace: the file part is named by `fileDescription`, else
// by the file; the description is that name cut at its last "(", without the copy prefix.
struct ReplaceNames {
    QString fileName;
    QString description;
};
ReplaceNames replaceNames(const QString& filePath, const QString& fileDescription);
// The description of a new version or a new document: the given name cut at
// its last "(", else the checked-out description of the file.
QString newContentDescription(const QString& filePath, const QString& fileDescr);
// The description of a filed e-mail: its subject, else the given name, else
// the file's name cut at its last "(" without the copy prefix.
QString emailDescription(const QString& filePath, const QString& fileDescr, const QString& subject);

}  // namespace UploadNaming
