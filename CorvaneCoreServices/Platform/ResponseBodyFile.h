#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Where a data task puts the body of a successful (2xx) answer instead of
// keeping it in memory: a temporary file, created exclusively with mode 0600
// in the target folder when the body begins, written as it arrives in blocks
// of a quarter megabyte rather than the small pieces a TLS connection hands
// over, each of which would cost a system call, and given its final mode when
// complete. It becomes a file of the folder only through moveTo(), so nothing
// at a final path changes before the whole body is on disk; a body that is
// never moved into place goes with this object.
//
// The transfer writes it on the session's thread before the completion handler
// runs; the caller reads it in that handler or after it.
class ResponseBodyFile {
public:
    // `prefix` starts the temporary file's name (a hidden one keeps it out of
    // listings). The default final mode is the one the files the user saves get.
    explicit ResponseBodyFile(QString folder, QString prefix = QStringLiteral(".download_"), mode_t finalMode = 0644);
    ~ResponseBodyFile();
    ResponseBodyFile(const ResponseBodyFile&) = delete;
    ResponseBodyFile& operator=(const ResponseBodyFile&) = delete;

    const QString& folder() const { return m_folder; }

    // Makes the temporary file at once, before the request that brings the
    // body goes out: its name then stands for the transfer from its start, so
    // a program that ends before the body begins leaves it behind for a later
    // start to find. False when it cannot be made.
    bool prepare();

    // ---- The transfer's side ----
    // Starts an empty body, dropping any an earlier attempt wrote, in the
    // temporary file made beforehand where there is one; false when the
    // temporary file cannot be made.
    bool begin();
    // Takes all of the block, written now or with the next ones; false once a write failed.
    bool append(const char* data, qsizetype size);
    // Gives the file its final mode and closes it, checked; false when that or
    // an earlier write failed. Only then is the body complete.
    bool finish();
    // Removes what was written (a failed or abandoned transfer).
    void discard();

    // ---- The caller's side ----
    bool isComplete() const { return m_complete; }
    qint64 size() const { return m_size; }
    // What went wrong, naming the path; empty while nothing did.
    const QString& error() const { return m_error; }

    enum class Placement { Replace, KeepExisting };
    enum class MoveOutcome { Moved, TargetExists, Failed };
    // Puts the complete body at `path`, a path of the same folder. Replace
    // takes the place of a file already there; KeepExisting leaves such a
    // file alone and answers TargetExists, so the caller may try another name.
    MoveOutcome moveTo(const QString& path, Placement placement);

private:
    bool fail(const QString& what, const QString& path, int error);
    void closeQuietly();
    // Writes all of `data`, going on after short writes; false once a write failed.
    bool writeOut(const char* data, qsizetype size);
    bool flush();

    QString m_folder;
    QString m_prefix;
    mode_t m_finalMode;
    QString m_temporaryPath;
    int m_descriptor = -1;
    QByteArray m_pending;  // taken but not yet written
    qint64 m_size = 0;
    bool m_complete = false;
    QString m_error;
};
