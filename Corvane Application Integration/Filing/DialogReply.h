#pragma once

#include "Rest/RestApiProtocol.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The file-picker dialog's replies as its page posts them to the handler
// "message": a JSON object whose "type" names the reply and whose "data"
// carries what the user chose. What a reply asks for is read here; the
// handler of the filing window acts on it.
namespace DialogReply {

inline const QString handlerName = QStringLiteral("message");

enum class Kind {
    // Posted to a handler of another name.
    OtherHandler,
    // Not a JSON object, or one without a "type" text.
    Unreadable,
    Cancel,
    Select,
    NewVersion,
    // A "type" the program does not answer.
    Other,
};

Kind kindOf(const QString& handler, const QVariant& body);

// Which "user_trustees" a reply hands on: a selection's only when they are
// objects; a new version's whatever the array holds.
enum class UserTrustees { ObjectsOnly, AnyArray };

// Adds "user_trustees" and "group_trustees" of `source` to the profile of an
// upload, each as {"<name>": <the array>}, and only when the array is not empty.
void addTrustees(DocumentProfile& profileParams, const QJsonObject& source, UserTrustees users);

// The name a document is saved under: the file name without its extension (its
// last "." and what follows), with the characters that may not stand in a file
// name replaced when `strip` is set and the name has any.
QString saveName(const QString& fileName, bool strip);

// The metadata files of a mail filing: those the window was launched with.
// A file name from the page counts only when it is one of them; a page can
// name any file of the user, and filing reads and then removes the file.
QStringList mailMetadataFiles(const QStringList& launched, const std::optional<QString>& named);

// The text at `key` of an object, none when absent or not a text.
std::optional<QString> text(const QJsonObject& object, const QString& key);

}  // namespace DialogReply
