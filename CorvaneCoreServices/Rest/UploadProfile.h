#pragma once

#include "Foundation/EmailMetaData.h"
#include "Rest/RestApiProtocol.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <source_location>

// Pieces of an upload's profile that every client version writes alike; each
// logs under the calling client's tag and operation (`where`).
namespace UploadProfile {

// The longest document name the server takes, in user-perceived characters.
constexpr int kMaxNameLength = 253;
constexpr int kShortenedNameLength = 248;

// A name of kMaxNameLength characters or more becomes its first
// kShortenedNameLength characters and "~". Characters are grapheme clusters, so
// an emoji or a letter with its combining marks is never cut apart.
QString limitstringLength(const QString& orgString, const char* logTag,
                          std::source_location where = std::source_location::current());

// The file's modification time as local time, "yyyy-MM-dd'T'HH:mm:ssZZZZZ";
// none when the file has no modification date.
std::optional<QString> fileEditDate(const QString& filePath, const char* logTag,
                                    std::source_location where = std::source_location::current());

// Writes the file's edit date into each of `members` of the profile object's
// "doc_profile"; an empty object stays empty.
void writeFileDate(const QString& filePath, QJsonObject& profileObject, const QStringList& members, const char* logTag,
                   std::source_location where = std::source_location::current());

// The profile object: `docProfile` with the members of a received profile
// that an upload carries over laid on it (a JSON null counts as present), and
// the warnings flag.
QJsonObject formProfileData(const QJsonObject& docRecieved, const QJsonObject& docProfile);

using ProfileForm = std::function<QJsonObject(const QJsonObject& docRecieved, const QJsonObject& docProfile)>;

// The profile object of a new version, a new document or a replace: the built
// `attributes` alone when the caller gave no profile, else merged by `form`
// with the received "doc_profile", and the trustee lists the caller gave,
// each taken from under its own name.
QJsonObject profileObject(const QJsonObject& attributes, const DocumentProfile& docProfile, const ProfileForm& form);

// The profile object of a filed e-mail, with the warnings flag. Its
// "doc_profile" holds what every client sends: the name, author, operator,
// class, "type" and size, and from the e-mail's metadata "has_attachment",
// the sender and recipients as custom13 to custom16 and the sent and received
// dates as custom21 and custom22; then the client's own members.
struct EmailAttributes {
    QString name;
    QString author;
    QString operatorName;
    QString docClass;
    QString docType;
    qint64 size;
};
QJsonObject emailProfile(const EmailAttributes& attributes, const EmailMetaData& emailMetaData,
                         const QJsonObject& clientMembers);

}  // namespace UploadProfile
