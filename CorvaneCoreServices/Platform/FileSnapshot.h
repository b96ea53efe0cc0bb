#pragma once

#include "Platform/FileIdentity.h"

#include <QString>

#include <memory>
#include <optional>

class QTemporaryDir;

// The content of a user's file as it stood at one moment, to be sent while the
// user may go on saving. Mostly a private copy under the same name in a folder
// of its own in the user's private folder: a reflink where the file system
// shares blocks, else a byte copy, made once no process holds the file open
// for writing (waiting a little for one that does) and checked against the
// file afterwards. Where no copy can be made (no room left) it
// stands for the file itself with the identity it had; the streamed body then
// refuses a file that changes while it is sent. A copy goes with the object,
// and one that a killed process left behind goes with the next snapshot.
class FileSnapshot {
public:
    // None when the file cannot be read, or keeps changing while it is copied.
    static std::optional<FileSnapshot> take(const QString& path);

    FileSnapshot(FileSnapshot&&) noexcept;
    FileSnapshot& operator=(FileSnapshot&&) noexcept;
    ~FileSnapshot();

    // The file to send: the copy, or the file itself.
    const QString& path() const { return m_path; }
    // The user's file as it was when its content was taken.
    const FileIdentity& source() const { return m_source; }
    bool isPrivateCopy() const { return m_folder != nullptr; }

private:
    FileSnapshot(QString path, FileIdentity source, std::unique_ptr<QTemporaryDir> folder);

    QString m_path;
    FileIdentity m_source;
    std::unique_ptr<QTemporaryDir> m_folder;
};
