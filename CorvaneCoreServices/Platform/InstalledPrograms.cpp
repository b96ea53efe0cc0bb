#include "Platform/InstalledPrograms.h"

#include "Platform/Folders.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<const char*, const char*>, 6> kPrograms{{
    {"com.corvane.vellagent", "corvane-agent"},
    {"com.corvane.useractionwatcher", "corvane-watcher"},
    {"com.corvane.vellmac2", "corvane-integration"},
    {"com.Corvane.Corvane-Vell-2", "corvane-vell"},
    {"com.corvane.Uninstaller", "corvane-uninstall"},
    {"com.corvane.UninstallerHelper", "corvane-uninstall-helper"},
}};

}  // namespace

QString InstalledPrograms::programFolder()
{
    const QString folder = qEnvironmentVariable("CORVANE_APP_DIR");
    return folder.isEmpty() ? Folders::systemPath("/opt/corvane/bin") : QDir::cleanPath(folder);
}

QString InstalledPrograms::executableName(const QString& bundleIdentifier)
{
    for (const auto& [identifier, executable] : kPrograms) {
        if (bundleIdentifier.compare(QLatin1String(identifier), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(executable);
    }
    return {};
}

QString InstalledPrograms::executablePath(const QString& bundleIdentifier)
{
    const QString name = executableName(bundleIdentifier);
    return name.isEmpty() ? QString() : programFolder() + '/' + name;
}

bool InstalledPrograms::isInstalled(const QString& bundleIdentifier)
{
    const QFileInfo info(executablePath(bundleIdentifier));
    return info.isFile() && info.isExecutable();
}
