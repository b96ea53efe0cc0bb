/*
 * Keeps one process-wide record of five texts behind a mutex, so any thread may read or write it.
 * The two setters each overwrite only their own fields, and a getter copies the whole record under
 * the lock and returns one field of that copy. Two getters in a row take two snapshots, so a
 * setter running between them can pair an old value with a new one.
 */
#include "Platform/ProgramIdentity.h"

#include <mutex>

namespace {

struct Identity {
    QString bundleIdentifier;
    QString bundleName;
    QString applicationName;
    QString versionNumber;
    QString buildNumber;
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
    g_identity.bundleIdentifier = bundleIdentifier;
    g_identity.bundleName = bundleName;
    g_identity.applicationName = applicationName;
}

void ProgramIdentity::setVersion(const QString& versionNumber, const QString& buildNumber)
{
    std::lock_guard lock(g_mutex);
    g_identity.versionNumber = versionNumber;
    g_identity.buildNumber = buildNumber;
}

QString ProgramIdentity::bundleIdentifier() { return snapshot().bundleIdentifier; }
QString ProgramIdentity::bundleName() { return snapshot().bundleName; }
QString ProgramIdentity::applicationName() { return snapshot().applicationName; }
QString ProgramIdentity::versionNumber() { return snapshot().versionNumber; }
QString ProgramIdentity::buildNumber() { return snapshot().buildNumber; }
