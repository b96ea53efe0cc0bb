#pragma once

#include <QIcon>
#include <QString>

// The agent's images, from the icon theme folder that the install fills
// (hicolor, in the suite's own folder under the system root). A missing
// image is a null icon: the item that shows it goes without one.
class AgentImages {
public:
    AgentImages() = delete;

    // "Corvane_icon16x16", "Highlight", "Docerror" or "Offline".
    static QIcon image(const QString& name);
    // The status item's image, with "Highlight" as its look while it is active.
    static QIcon statusItemIcon();
    // Where the image of that name is installed; empty for an unknown name.
    static QString imagePath(const QString& name);
};
