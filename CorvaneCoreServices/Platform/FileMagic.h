#pragma once

#include <QString>

#include <optional>

// What a file's content shows it to be, from the system's magic database.
class FileMagic {
public:
    FileMagic() = delete;

    // The MIME type without parameters ("text/plain"); none when the file
    // cannot be read or the database cannot be loaded.
    static std::optional<QString> mimeType(const QString& path);
};
