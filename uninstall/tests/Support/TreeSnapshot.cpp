/*
 * Records a folder as a map from relative path to kind, mode, owner and content, and lists how two
 * such maps differ. Links are recorded as links and not followed. The map is sorted by path, so
 * the lines of a comparison come in a fixed order, and equal trees give an empty list.
 */
#include "TreeSnapshot.h"

#include "Support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace HelperTest {

namespace {

TreeEntry entryOf(const QString& path)
{
    struct stat st;
    // An entry that cannot be examined stays in the tree, so a comparison calls it changed and not
    // missing.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {QStringLiteral("unreadable"), 0, 0, 0, {}};
    // The mask keeps the set-user-id, set-group-id and sticky bits, so 04750 and 0750 differ.
    TreeEntry entry{QStringLiteral("other"), mode_t(st.st_mode & 07777), st.st_uid, st.st_gid, {}};
    if (S_ISREG(st.st_mode)) {
        entry.kind = QStringLiteral("file");
        // The time goes with the bytes: a restored copy must keep both.
        entry.content = CorvaneTest::readBytes(path) + "@" + QByteArray::number(qint64(st.st_mtim.tv_sec)) + "." +
            QByteArray::number(qint64(st.st_mtim.tv_nsec));
    } else if (S_ISDIR(st.st_mode)) {
        // A folder's content stays empty: its time is not compared, and a file made and removed in
        // it leaves no difference.
        entry.kind = QStringLiteral("folder");
    } else if (S_ISLNK(st.st_mode)) {
        entry.kind = QStringLiteral("link");
        char target[4096];
        // readlink adds no closing zero, so the length bounds the bytes; on failure it is -1 and
        // the content stays empty.
        const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
        entry.content = QByteArray(target, length > 0 ? length : 0);
    }
    return entry;
}

}  // namespace

Tree snapshot(const QString& folder, const QStringList& excluded)
{
    Tree tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        // With "var" excluded, "var" and "var/log" are skipped but "variant" is not.
        const bool skipped = std::any_of(excluded.begin(), excluded.end(), [&](const QString& prefix) {
            return relative == prefix || relative.startsWith(prefix + '/');
        });
        if (!skipped)
            tree.insert(relative, entryOf(path));
    }
    return tree;
}

QStringList differences(const Tree& before, const Tree& after)
{
    QStringList lines;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            lines << "missing: " + it.key();
        else if (after.value(it.key()) != it.value())
            lines << "changed: " + it.key();
    }
    // The first pass cannot see new paths. A renamed file thus gives one "missing" and one "added"
    // line.
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key()))
            lines << "added: " + it.key();
    }
    return lines;
}

}  // namespace HelperTest
