/*
 * Translates a few fixed names into icon files under the install folder and loads them.
 * imagePath() only builds the path; the other two methods test that the file is there before using
 * it.
 */
#include "AgentImages.h"

#include "Platform/Folders.h"

#include <QFileInfo>

#include <array>
#include <utility>

namespace {

const QString kIconFolder = QStringLiteral("/opt/corvane/share/icons/hicolor/32x32/");

}  // namespace

QString AgentImages::imagePath(const QString& name)
{
    static constexpr std::array<std::pair<const char*, const char*>, 4> kFiles{{
        {"Corvane_icon16x16", "apps/corvane-agent.png"},
        {"Highlight", "apps/corvane-agent-highlight.png"},
        {"Docerror", "status/corvane-docerror.png"},
        {"Offline", "status/corvane-offline.png"},
    }};
    for (const auto& [imageName, file] : kFiles) {
        if (name == QLatin1String(imageName))
            return Folders::systemPath(kIconFolder + QLatin1String(file));
    }
    return {};
}

QIcon AgentImages::image(const QString& name)
{
    const QString path = imagePath(name);
    // QIcon may put off loading a file and need not be null for a missing one, hence the test.
    return !path.isEmpty() && QFileInfo(path).isFile() ? QIcon(path) : QIcon();
}

QIcon AgentImages::statusItemIcon()
{
    QIcon icon = image(QStringLiteral("Corvane_icon16x16"));
    const QString highlight = imagePath(QStringLiteral("Highlight"));
    // Without the base image the highlight is not added, since it would make the null icon a
    // non-null one.
    if (!icon.isNull() && QFileInfo(highlight).isFile())
        icon.addFile(highlight, {}, QIcon::Active);
    return icon;
}
