/*
 * Maps a bundle identifier or a title to an executable's name through the suite's program table,
 * and builds paths from that name. An identifier that executableName() does not know gives an
 * empty name, which executablePath() and resourceFolder() turn into an empty path instead of a
 * bare folder. The program folder is worked out anew on each call, so a change of the environment
 * variable takes effect at once.
 */
#include "Platform/InstalledPrograms.h"

#include "Platform/Folders.h"
#include "Platform/SuitePrograms.h"

#include <QDir>
#include <QFileInfo>

QString InstalledPrograms::programFolder()
{
    // Unset and empty both select the default; an override is used without going through
    // Folders::systemPath().
    const QString folder = qEnvironmentVariable("CORVANE_APP_DIR");
    constexpr std::string_view installed = SuitePrograms::kProgramFolder;
    return folder.isEmpty() ? Folders::systemPath(QLatin1String(installed.data(), qsizetype(installed.size())))
                            : QDir::cleanPath(folder);
}

QString InstalledPrograms::executableName(const QString& bundleIdentifier)
{
    for (const SuitePrograms::Program& program : SuitePrograms::kPrograms) {
        if (bundleIdentifier.compare(QLatin1String(program.bundleIdentifier), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(program.executable);
    }
    return {};
}

QString InstalledPrograms::executableNameForTitle(const QString& title)
{
    const SuitePrograms::Program* program = SuitePrograms::forTitle(title.toStdString());
    return program ? QString::fromLatin1(program->executable) : QString();
}

QString InstalledPrograms::executablePath(const QString& bundleIdentifier)
{
    const QString name = executableName(bundleIdentifier);
    return name.isEmpty() ? QString() : programFolder() + '/' + name;
}

bool InstalledPrograms::isInstalled(const QString& bundleIdentifier)
{
    // An unknown identifier gives an empty path, which is no file, so the answer is false.
    const QFileInfo info(executablePath(bundleIdentifier));
    return info.isFile() && info.isExecutable();
}

QString InstalledPrograms::resourceFolder(const QString& bundleIdentifier)
{
    const QString name = executableName(bundleIdentifier);
    constexpr std::string_view suite = SuitePrograms::kSuiteFolder;
    return name.isEmpty() ? QString()
                          : Folders::systemPath(QLatin1String(suite.data(), qsizetype(suite.size())) +
                                                QStringLiteral("/share/") + name);
}
