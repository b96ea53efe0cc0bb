#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

// Replaces a file as a whole: the bytes go to a temporary file beside it, which
// is given `mode`, flushed to disk and renamed over the old file, so a reader
// sees either the old content or the new one, never a part.
class AtomicFile {
public:
    AtomicFile() = delete;

    // The empty text on success, else what went wrong.
    static QString write(const QString& path, const QByteArray& bytes, mode_t mode);

    enum class CopyOutcome { Copied, TargetExists, Failed };
    struct CopyResult {
        CopyOutcome outcome = CopyOutcome::Failed;
        QString error;  // set unless Copied
    };

    // Writes a new file, which must not exist yet: the bytes go to a temporary
    // file beside the target, which is then linked into place, so the target
    // appears whole or not at all and an existing one is never replaced.
    // Copied means the target was made.
    static CopyResult writeWithoutReplacing(const QString& target, const QByteArray& bytes, mode_t mode);

    // Copies a file byte for byte to a target that must not exist yet, as writeWithoutReplacing writes.
    static CopyResult copyWithoutReplacing(const QString& source, const QString& target, mode_t mode);
    // The same, the copy keeping the permission bits of the source.
    static CopyResult copyWithoutReplacing(const QString& source, const QString& target);

private:
    static CopyResult copy(const QString& source, const QString& target, std::optional<mode_t> mode);
};
