#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace HelperTest {

// One file, folder or link of a tree as a byte-for-byte comparison sees it:
// kind, mode, owner, and for a file its bytes and time, for a link its target.
struct TreeEntry {
    QString kind;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    QByteArray content;

    bool operator==(const TreeEntry&) const = default;
};
using Tree = QMap<QString, TreeEntry>;

// Every entry below `folder`, by relative path, except those below `excluded`.
Tree snapshot(const QString& folder, const QStringList& excluded = {});
// The differences of two trees, one line each, for a readable failure.
QStringList differences(const Tree& before, const Tree& after);

}  // namespace HelperTest
