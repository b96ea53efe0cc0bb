#pragma once

#include <QVariantMap>

#include <optional>

// The answers an automation run gives the questions of the open-document
// decision, from the values of its input plist: none when the file is missing
// or cannot be read as a dictionary, which declines every question.
namespace OpenDocumentAnswers {

enum class ReadOnlyQuestion { ReadOnlyAccess, OtherHolder, DeclaredRecord };

// "DownloadReadOnly": a missing key, a value that is not an integer and 0 open
// read-only; 1000 opens too, except for a user whose access is read-only.
bool opensReadOnly(ReadOnlyQuestion question, const std::optional<QVariantMap>& input);

// "CheckoutLatestVersion" as the newer-version alert's button code; 0 when absent.
long long newerVersionCode(const std::optional<QVariantMap>& input);

}  // namespace OpenDocumentAnswers
