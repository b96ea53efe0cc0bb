/*
 * Turns an automation run's plist values into the answers a user would give in the dialogs.
 */
#include "Engine/OpenDocumentAnswers.h"

#include "Foundation/AlertPresenter.h"
#include "Platform/PlistValue.h"

namespace OpenDocumentAnswers {

bool opensReadOnly(ReadOnlyQuestion question, const std::optional<QVariantMap>& input)
{
    if (!input)
        return false;
    const std::optional<qint64> answer = PlistValue::integerValue(*input, QStringLiteral("DownloadReadOnly"));
    if (!answer)
        return true;
    // 1000 therefore means yes for OtherHolder and DeclaredRecord but no for ReadOnlyAccess.
    return *answer == 0 ||
           (*answer == AlertPresenter::FirstButtonResponse && question != ReadOnlyQuestion::ReadOnlyAccess);
}

long long newerVersionCode(const std::optional<QVariantMap>& input)
{
    // 0 is no button's code, so the decision takes its default branch and opens nothing.
    return input ? PlistValue::integerValue(*input, QStringLiteral("CheckoutLatestVersion")).value_or(0) : 0;
}

}  // namespace OpenDocumentAnswers
