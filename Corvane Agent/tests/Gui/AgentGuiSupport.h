#pragma once

#include "AgentImages.h"

#include "Platform/Folders.h"
#include "Support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

namespace AgentGuiTest {

// The agent's images where the install puts them, under the test's system root.
inline void installImages()
{
    const std::pair<const char*, const char*> images[] = {
        {"Corvane_icon16x16", "corvane-agent.png"},
        {"Highlight", "corvane-agent-highlight.png"},
        {"Docerror", "corvane-docerror.png"},
        {"Offline", "corvane-offline.png"},
    };
    for (const auto& [name, file] : images) {
        const QString target = AgentImages::imagePath(QString::fromLatin1(name));
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/supportfiles/icons/") + file, target)) << target.toStdString();
    }
}

// Whether the icon shows the agent's image of that name.
inline bool showsImage(const QIcon& icon, const QString& name)
{
    return !icon.isNull() && icon.pixmap(32).toImage() == AgentImages::image(name).pixmap(32).toImage();
}

}  // namespace AgentGuiTest
