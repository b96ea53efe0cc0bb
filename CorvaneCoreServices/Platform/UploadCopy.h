#pragma once

#include <QString>

#include <optional>

// The copy of a file that an upload or a reader action hands on, so that what
// is sent is never the file a desktop application holds open.
namespace UploadCopy {

struct Failure {
    // The file system refused access, which the user can grant; anything else
    // (a missing source, a full disk) cannot be helped by the user.
    bool accessRefused = false;
    QString description;
    // The folder the refusal concerns: the source's when it cannot be read,
    // else the copy's.
    QString refusedFolder;
};

// Copies `source` to `copyPath` as a new file: whatever stands at `copyPath`
// already (a leftover, or a link someone planted) makes the copy fail and is
// never written through. Nothing on success.
std::optional<Failure> copy(const QString& source, const QString& copyPath);

}  // namespace UploadCopy
