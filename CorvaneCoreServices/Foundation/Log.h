#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

// The file logger of every program. Each call appends one time-stamped line,
// line breaks in the text escaped, to "<bundle name>-0.log" in the log folder
// and rotates that file by size over the older generations "-1.log",
// "-2.log" ... It knows nothing of levels or
// filters and never reports a failure: a line that cannot be written is lost.
// Folders and files it creates are the user's alone (OwnFiles).
//
// Several instances of one program share their files, so a line goes to the
// file in a single append-mode write and rotation is serialised between
// processes as well as between threads. The current file stays open between
// lines; the writer opens the file its name gives again as soon as the name
// no longer leads to the one it holds (rotated, removed, another folder).
class Log {
public:
    Log();
    virtual ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // The shared writer of the process, created on first use.
    static Log& logger();

    // Size limit of the current file in KiB; 0 never rotates.
    std::uint64_t maxFileSize() const;
    void setMaxFileSize(std::uint64_t kibibytes);
    // The generation that rotation deletes; 0 or less never rotates.
    std::int64_t maxFileCount() const;
    void setMaxFileCount(std::int64_t count);
    QString directory() const;
    // A leading "~" stands for the home folder; missing folders are created.
    void setDirectory(const QString& path);
    // Goes back to the default folder, found afresh at the next line, as a new
    // writer does. A test program that runs many cases in one process, each
    // with its own home, calls it between cases.
    void forgetDirectory();
    bool printToConsole() const;
    void setPrintToConsole(bool enabled);

    // The program's bundle name, read afresh, or the framework's own name.
    virtual QString getBundleName() const;
    // The local date and time of this moment, in the medium date and time styles.
    virtual QString dateFormatter() const;

    // The line goes to the file, and to standard error as well when
    // `toConsole` and printToConsole() both say so.
    void write(const QString& text, bool toConsole = true);
    // Rotates the current file when it has reached the size limit.
    virtual void cleanup();
    // Size in bytes of the file at `path`; 0 when there is none.
    virtual std::uint64_t fileSize(const QString& path) const;
    // Moves generation `index` one up, shifting the chain from its far end.
    virtual void rename(std::int64_t index);
    virtual QString logName(std::int64_t index) const;

    // ~/Library/Logs/Corvane, created where missing.
    static QString defaultDirectory();

private:
    // The current file as this writer holds it open.
    struct OpenFile {
        int descriptor = -1;
        // The folder and the name it was opened by, and the path they made.
        QString folder;
        QString name;
        QByteArray path;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };

    QString pathOf(std::int64_t index) const;
    // The size the current file had before the line; none when the line is lost.
    std::optional<std::uint64_t> appendLine(const QByteArray& line);
    // The size of the file held open when its path still names it.
    std::optional<std::uint64_t> stillCurrent(const QString& folder, const QString& name) const;
    std::optional<std::uint64_t> reopen(const QString& folder, const QString& name);
    void closeCurrent();
    bool rotationDue(std::uint64_t size) const;
    void rotate(const QString& current);

    std::atomic<std::uint64_t> m_maxFileSize{1024};
    std::atomic<std::int64_t> m_maxFileCount{4};
    mutable std::mutex m_directoryMutex;
    mutable QString m_directory;
    // The default folder is found at the first line, not when the writer is made.
    mutable bool m_directoryForgotten = true;
    std::atomic<bool> m_printToConsole{true};
    // One line together with the rotation after it at a time, and the file held open.
    std::mutex m_writeMutex;
    // Close-on-exec; a forked child appends through the same descriptor, in append mode as well.
    OpenFile m_current;
};

// Hands finished text to the shared writer; `toConsole` as for Log::write.
void DebugLog(const QString& text, bool toConsole = true);
