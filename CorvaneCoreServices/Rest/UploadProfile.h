#pragma once

#include <QString>

#include <optional>

// Pieces of an upload's profile that every client version writes alike; each
// logs under the calling client's tag.
namespace UploadProfile {

// The longest document name the server takes, in user-perceived characters.
constexpr int kMaxNameLength = 253;
constexpr int kShortenedNameLength = 248;

// A name of kMaxNameLength characters or more becomes its first
// kShortenedNameLength characters and "~". Characters are grapheme clusters, so
// an emoji or a letter with its combining marks is never cut apart.
QString limitstringLength(const QString& orgString, const char* logTag);

// The file's modification time as local time, "yyyy-MM-dd'T'HH:mm:ssZZZZZ";
// none when the file has no modification date.
std::optional<QString> fileEditDate(const QString& filePath, const char* logTag);

}  // namespace UploadProfile
