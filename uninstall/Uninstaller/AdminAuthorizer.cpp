#include "AdminAuthorizer.h"

#include "HelperClient.h"

#include <QStandardPaths>

namespace {

// pkexec's exit statuses when it started nothing: the question was dismissed,
// or the authorization was not given.
constexpr int kDismissed = 126;
constexpr int kNotAuthorized = 127;

}  // namespace

bool PkexecAuthorizer::startAuthorized(HelperClient& client, const QString& helper, QString* error)
{
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        *error = QStringLiteral("pkexec is not on the search path");
        return false;
    }
    if (!client.start(pkexec, {helper})) {
        *error = client.lastError();
        return false;
    }
    return true;
}

bool PkexecAuthorizer::refused(int exitStatus) const
{
    return exitStatus == kDismissed || exitStatus == kNotAuthorized;
}
