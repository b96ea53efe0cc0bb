#include "Platform/ProgramIdentity.h"

#include <mutex>

namespace {

struct Identity {
    QString bundleIdentifier;
    QString bundleName;
    QString applicationName;
};

std::mutex g_mutex;
Identity g_identity;

Identity snapshot()
{
    std::lock_guard lock(g_mutex);
    return g_identity;
}

}  // namespace

void ProgramIdentity::set(const QString& bundleIdentifier, const QString& bundleName, const QString& applicationName)
{
    std::lock_guard lock(g_mutex);
    g_identity = {bundleIdentifier, bundleName, applicationName};
}

QString ProgramIdentity::bundleIdentifier() { return snapshot().bundleIdentifier; }
QString ProgramIdentity::bundleName() { return snapshot().bundleName; }
QString ProgramIdentity::applicationName() { return snapshot().applicationName; }
