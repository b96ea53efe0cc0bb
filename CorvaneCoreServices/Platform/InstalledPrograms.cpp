#include "Platform/InstalledPrograms.h"

#include "Platform/Folders.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <utility>

namespace {

struct Program {
    const char* bundleIdentifier;
    const char* executable;
    // The title the suite shows for it, where it has one.
    const char* title;
};

constexpr std::array<Program, 6> kPrograms{{
    {"com.corvane.vellagent", "corvane-agent", "Corvane Agent"},
    {"com.corvane.useractionwatcher", "corvane-watcher", "Corvane Watcher"},
    {"com.corvane.vellmac2", "corvane-integration", "Corvane Application Integration"},
    {"com.Corvane.Corvane-Vell-2", "corvane-vell", ""},
    {"com.corvane.Uninstaller", "corvane-uninstall", ""},
    {"com.corvane.UninstallerHelper", "corvane-uninstall-helper", ""},
}};

}  // namespace

QString InstalledPrograms::programFolder()
{
    const QString folder = qEnvironmentVariable("CORVANE_APP_DIR");
    return folder.isEmpty() ? Folders::systemPath("/opt/corvane/bin") : QDir::cleanPath(folder);
}

QString InstalledPrograms::executableName(const QString& bundleIdentifier)
{
    for (const Program& program : kPrograms) {
        if (bundleIdentifier.compare(QLatin1String(program.bundleIdentifier), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(program.executable);
    }
    return {};
}

QString InstalledPrograms::executableNameForTitle(const QString& title)
{
    for (const Program& program : kPrograms) {
        if (*program.title && title == QLatin1String(program.title))
            return QString::fromLatin1(program.executable);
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

QString InstalledPrograms::resourceFolder(const QString& bundleIdentifier)
{
    const QString name = executableName(bundleIdentifier);
    return name.isEmpty() ? QString() : Folders::systemPath("/opt/corvane/share/" + name);
}
