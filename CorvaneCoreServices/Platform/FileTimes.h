#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// When a file was created (its birth time) and last modified.
struct FileTimes {
    QDateTime creation;
    QDateTime modification;

    // None when the file's attributes cannot be read or the file system keeps no birth time.
    static std::optional<FileTimes> of(const QString& path);
};
