#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Replaces a file as a whole: the bytes go to a temporary file beside it, which
// is given `mode`, flushed to disk and renamed over the old file, so a reader
// sees either the old content or the new one, never a part.
class AtomicFile {
public:
    AtomicFile() = delete;

    // The empty text on success, else what went wrong.
    static QString write(const QString& path, const QByteArray& bytes, mode_t mode);
};
