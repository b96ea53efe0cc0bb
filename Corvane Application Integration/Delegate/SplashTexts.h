#pragma once

#include "Foundation/Enumerations.h"

#include <QString>
#include <QStringList>

#include <functional>

// The two lines of the splash window (what the application does, and the name
// of the document concerned) and the test whether a hand-off list names an
// action at all. `filenames` is the hand-off list of the action.
class SplashTexts {
public:
    SplashTexts() = delete;

    // True for a `cvl:` link hand-off ("/L", blanks allowed) or a link file.
    static bool isOperationAllowed(const QStringList& filenames);

    // The action text of a launch mode; `linkActionText` gives that of the
    // link when the first element is "/L".
    static QString getActionText(Mode mode, bool pdfAction, const QStringList& filenames,
                                 const std::function<QString()>& linkActionText);

    // The action text of a link's verb; "Initializing application..." for any other.
    static QString actionTextOfVerb(const QString& verb);
    // The action under which the server checks of a link's verb are made.
    static QString getActionTag(const QString& verb);
    // Whether the document of a link with this verb has its name looked up.
    static bool verbNamesDocument(const QString& verb);

    // The file name of a save or upload mode's document; `linkFileName` gives
    // that of the link's document in mode "Cvldlk". Empty for other modes.
    static QString getFileName(Mode mode, const QStringList& filenames, const std::function<QString()>& linkFileName);

    // Base name, ".", extension; a base name of more than 50 characters is cut
    // to 50 and followed by "~." instead.
    static QString shownFileName(const QString& baseName, const QString& extension);
    static QString shownFileNameOfPath(const QString& path);
};
