#pragma once

#include <QString>

// The names an upload derives from a local file's path. Checked-out documents
// are stored as "<description> (<number>.v<version>).<extension>", temporary
// upload copies carry the prefix ".corvCopy_".
namespace UploadNaming {

// The last path component.
QString fileName(const QString& path);
// The base name up to its last "(", trimmed, when the rest holds ".v"; else the
// whole base name. The copy prefix is taken off.
QString checkedOutDescription(const QString& path);
// The base name up to its last "(", trimmed, whatever follows it; else the whole base name.
QString descriptionBeforeParenthesis(const QString& path);
// The text after the last copy prefix when it begins with one.
QString withoutCopyPrefix(const QString& description);

}  // namespace UploadNaming
