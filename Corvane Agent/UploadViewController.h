#pragma once

#include "PickerWindow.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The upload window: the server's file picker, in browse mode for folders.
//
// Upload mode (the status menu's upload command): once shown it asks for one
// local file, makes a temporary copy of it, shows the picker, and when a
// folder is chosen uploads the copy there as a new document and tells the
// user. Only a copy ever goes to the engine, which removes what it uploaded:
// the user's own file is never uploaded from, removed or changed.
//
// Folder-chooser mode (chooseFolder()): run modally for a document of the
// check-in list; a selection only records the folder.
class UploadViewController : public PickerWindow {
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("UploadDocumentWindowController");

    // The open panel: the chosen file's address, none when the user cancelled.
    // Tests put their own in its place.
    using OpenPanel = std::function<std::optional<QUrl>()>;
    static void setOpenPanel(OpenPanel panel);

    // Lets the user choose a server folder for the document at `documentPath`
    // in a modal run of the window: the folder's id ("<library>!<number>"),
    // none when the user cancelled or closed the window.
    static std::optional<QString> chooseFolder(const QString& documentPath);

    // Made as the window's layout is loaded: the picker starts loading.
    UploadViewController();
    ~UploadViewController() override;

    QString getInputQueryParameters(const QString& url) const override;
    // The name the notifications show for an uploaded file: its own name,
    // without the prefix that names temporary copies.
    static QString displayName(const QString& path);
    // Copies the file at uploadfilePath into a private folder of its own and,
    // when the copy was made, points uploadfilePath at it; "fileAccessError"
    // when access was refused and the user has been told, "noCopy" when no
    // copy could be made for another reason.
    QString createTemporaryCopy_macOS_1015();
    // Whether uploadfilePath names a copy this window made.
    bool holdsTemporaryCopy() const { return m_copyMade; }
    QString uploadTitle();

    QString DATABASE;
    QString FOLDERID;
    QString uploadfilePath;
    bool resolveConflict = false;
    bool OpenButtonClicked = false;
    bool showOpenPanel = true;
    bool executeAction = false;
    const QString startingLocation = QStringLiteral("Recent Matters");
    const QString cancelAction = QStringLiteral("Cancel");

protected:
    void observeValue(const QUrl& url) override;
    void closeWindow() override;
    void viewWillAppear() override;
    void viewDidAppear() override;

private:
    void uploadAction(const QString& action, const QMap<QString, QString>& reply);
    void loadUploadView();
    void showOpenDialog();
    // Closes the window unless there is a file and a session to go on with.
    void closeUnlessReady();
    void removeTemporaryCopy();

    std::optional<QString> m_uploadTitle;
    bool m_copyMade = false;
};
