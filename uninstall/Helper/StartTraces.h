#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

#include <sys/types.h>

// What the uninstaller's own start leaves where a removal moved the user's
// folders away: folders made anew and the uninstaller's logs in them, which a
// put back takes over instead of counting them as the user's.
namespace StartTraces {

// A log of the uninstaller's, in a folder its start made anew.
struct OwnFile {
    QByteArray relative;
    QByteArray content;
    mode_t mode = 0600;
};

// What the uninstaller's start made at the place of a folder the run moved:
// the start makes the log and checkout folders anew and may log into the
// first. The same for a link the run moved (a log folder that was a link),
// where the start made an empty folder: nothing of the start's goes through
// the link. None when something else is there, or the backup is neither.
std::optional<QList<OwnFile>> madeByTheStart(int base, const QByteArray& relative, int backup, const QByteArray& kept);
// Adds the uninstaller's lines to its log in the folder put back.
void appendOwnFile(int base, const OwnFile& file);

}  // namespace StartTraces
