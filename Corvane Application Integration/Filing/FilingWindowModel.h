#pragma once

#include "AutomationSwitches/Automation.h"
#include "Common/Common.h"
#include "Engine/CheckInAndCheckOutManager.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>

// The filing window's state and what it works out without a display: the
// local files of the launch and their temporary copies, the dialog request
// for the launch mode, and the window's title. The window (ViewController)
// shows the dialog in a web view on top of it.
//
// The launch arguments and the session are those of the moment the model is
// made. Main thread only.
class FilingWindowModel {
public:
    // What a type-filter choice gives: the list and the entry it starts on.
    struct TypeFilterChoice {
        QString filters;
        int index = 0;
        bool operator==(const TypeFilterChoice&) const = default;
    };

    // The path that the dialog and the title use for a file, and its bare name.
    struct UploadPath {
        QString uploadFilePath;
        QString uploadFileNameOnly;
        bool operator==(const UploadPath&) const = default;
    };

    // What an address the page navigated to asks for: its trimmed "action",
    // none without one, and all its query items.
    struct ResultAddress {
        std::optional<QString> action;
        QMap<QString, QString> params;
        bool operator==(const ResultAddress&) const = default;
    };

    // What the window's title comes to when the window is shown.
    struct Appearance {
        QString title;
        // The title was taken from a link's launch parameters.
        bool linkForm = false;
        // The window may stay: it has a title, and a session or a link.
        bool keepsWindow = false;
    };

    static inline const QString dialogMenuTitle = QStringLiteral("Choose a Location");
    static inline const QString startingLocation = QStringLiteral("Recent Matters");
    static inline const QString browseAction = QStringLiteral("browse");
    static inline const QString cancelAction = QStringLiteral("cancel");
    // What the temporary copy of a file refused for lack of permission stands as.
    static inline const QString fileAccessError = QStringLiteral("fileAccessError");

    FilingWindowModel();
    virtual ~FilingWindowModel();
    FilingWindowModel(const FilingWindowModel&) = delete;
    FilingWindowModel& operator=(const FilingWindowModel&) = delete;

    // ---- The dialog request ----
    // The dialog address for the launch, "" when the launch names no dialog.
    QString getInputQueryParameters(const QString& url);
    // Runs the builder of the mode; `inputURL` stays as it was when none applies.
    void setInputQuery(const QString& mode, QString& inputURL, const QString& url);
    TypeFilterChoice getTypeFilters() const;
    TypeFilterChoice getTypeFilters(const QString& fileext) const;
    QString getDefaultTypeFilters(const QString& fileExtension) const;
    int getdefaultFilterIndex(const QString& fileExtension) const;
    QString getOpenDialog(const QString& url) const;
    QString getInsertLinkDialog(const QString& url) const;
    QString getInsertAttachmentDialog(const QString& url) const;
    QString getNewVersionsDialog(const QString& url, const QString& filePath, const QString& fileNameOnly) const;
    QString getSaveAsNewDocumentDialog(const QString& url, const QString& filePath) const;
    QString getSaveDialog(const QString& url, const QString& filePath, const QString& fileNameOnly) const;
    QString getBrowseDialog(const QString& url) const;
    // The query items of an address the page navigated to.
    static QMap<QString, QString> getOutputQueryParameters(const QUrl& url);
    // None for an address without query items.
    static std::optional<ResultAddress> resultAddressOf(const QUrl& url);
    // From the last "." of the whole path to its end, trimmed; "" without a ".".
    static QString extensionOfPath(const QString& path);
    // A file name as the dialog and the title show it: without this window's
    // temporary-copy prefix, and without a trailing "(<number>.v<version>)".
    QString cleanFileName(const QString& name) const;

    // ---- The title ----
    Appearance appearance() const;
    void setMenuTitleAccordingToActiveApplicationType(ApplicationType type, QString& title) const;
    void setMenuTitle(const QString& mode, QString& title) const;
    void setMenuTitleMultiParameterCase(const QString& mode, QString& title) const;
    QString getFileNameforMenuTitle(const QString& filePath, const QString& fileNameOnly) const;
    // A text of 50 characters or more becomes its first 45 and "~".
    static QString limitstringLength(const QString& orgString);

    // ---- The local files ----
    // Fills the four upload lists from the launch; may ask the application to end.
    void getUploadDocument();
    // The copy beside the file, "" when none was made, fileAccessError when refused.
    QString createTemporaryCopy(const QString& fileName);
    // What a Save's window says of the file of the user's it files: the
    // folder and the name of the document the launch names (the reader's own
    // file, whose copy it files), at its real path, each on a line of its own;
    // none for the other modes.
    std::optional<QString> savedFileText() const;
    UploadPath setUploadfilePath(const QString& fileName);
    // The name of the launch's document on the server, "" when not known.
    QString getOriginalDocumentName();
    static QString getDatabase(const QString& docID);
    // The temporary copies go (moved to the Trash as the settings say).
    void removeUploadCopies() const;
    // Removes the upload sources that are temporary files of their own.
    void cleanUp();
    // Removes each file that exists, in order, until one cannot be removed,
    // which is logged under `tag`; the rest then stay.
    static void removeFilesInOrder(const QStringList& paths, const char* tag);

    // ---- The filing of the user's choice ----
    // The choice of a result address: "0" files into the chosen place, "1" as
    // a new version of the chosen document, "newVersion" the confirmed new
    // version, "cancel" ends without filing. Other actions leave the window open.
    void executeAction(const std::optional<QString>& key, const QMap<QString, QString>& params);
    // Files each upload as the launch mode asks, into `selected` where the mode takes it.
    void run(Mode mode, const QString& selected = {});
    // The chosen document takes the upload as a new version, in the new-version
    // window; true when that window is open, which ends the application itself.
    bool executeSaveNewDocument(const QString& selected);
    // Uploads each file into the folder as a new document with the dialog's
    // profile; several files each get their own name and extension in it.
    // The outcome is the last upload's.
    SavedAsNewDocument executeUploadDocumentAction(const QString& selected, const QString& folderID,
                                                   const QString& fileName, DocumentProfile docProfile,
                                                   const QString& fileNameWithExtension = {});
    // Puts the chosen documents, comma-separated, into the mail that the
    // launch names: "1" as files, "2" as links, "3" both.
    void executeInsertAttachment(const QString& selected, const QString& insertAttachmentAction);
    // Files the e-mails that a mail client's metadata file describes into the
    // folder. Only a run that filed every one of them has the mail client mark
    // them and removes the metadata files; after a failure the user is told
    // which e-mails failed, the filed ones are listed, and the metadata names
    // the refused ones, beside their exports, for another try. `docprofile` is not used.
    void executeSaveEML(const QString& selected, const QString& folderID, const QString& metaDatafileName,
                        const DocumentProfile& docprofile);
    // Files every attachment that a metadata file names as a new document of
    // the folder; the metadata keeps what is left to file. The user is told of
    // failures, each attachment by its own name.
    void executeSaveAttachments(const QString& selected, const QString& folderID,
                                const QString& attachmentMetaDataFileName, const DocumentProfile& docprofile);
    // The same for the attachment files the user chose in the attachment dialog.
    void executeSelectandSaveAttachments(const QString& selected, const QString& folderID,
                                         const QStringList& files, const DocumentProfile& docprofile,
                                         const QString& attachmentMetaDataFileName);
    // The names the engine's entries give, "" for an entry without one.
    QStringList getListOfAttachmentsName(const QList<FilingEntry>& Doclist);
    // Opens the new-version window for DOCUMENTID; true when it is open. The
    // model alone has none to open.
    virtual bool showNewVersionDialog() { return false; }

    // ---- State (the names are those the filing actions share) ----
    std::optional<QStringList> listofFiles = QStringList();
    std::optional<QStringList> selectedFiles = QStringList();
    std::optional<QString> buttonAction = QString();
    std::optional<bool> sameDestination = false;
    // The attachment dialog's file that this window files, in selectedFiles.
    std::optional<int> fileIndex = 0;
    // The attachment dialog runs this window in a modal session of its own.
    bool ModalWindow = false;
    // The names of what failed and of what was filed, over the window's life.
    QStringList failedDocuments;
    QStringList successDocuments;
    QString SERVER_NAME;
    QString DOWNLOAD_PATH;
    // The library, folder, document and name that a filing works on.
    QString DATABASE;
    QString FOLDERID;
    QString DOCUMENTID;
    QString FILENAME;
    QString BASE_URL;
    QString serverName;
    // The source paths as the launch gave them.
    QStringList originalfileName;
    // The paths that the dialog and the title use.
    QStringList uploadfilePath;
    // The temporary copies that are uploaded; "" where no copy was made.
    QStringList uploadfileName;
    QStringList uploadfileNameOnly;
    // The paths in uploadfilePath are temporary files of their own.
    bool istemporaryFilePath = false;
    // A secret: never logged or shown.
    QString token;
    const std::uint32_t uniqueIdentifier;

protected:
    // The server's id of the document whose local file is the launch's third argument.
    QString documentIdOfLaunchFile() const;
    // A window takes itself off the screen; the application goes on.
    virtual void closeWindow() {}
    // A window no longer follows its page or takes its messages.
    virtual void stopFollowingPage() {}
    // Ends the modal session the attachment dialog runs this window in.
    virtual void closeModalWindow() {}

    // The launch arguments, entry 0 the program.
    const QStringList m_arguments;
    Common _common;
    CheckInAndCheckOutManager cicom;
    Automation automation;

private:
    // True when the new-version window took the action over.
    bool executeActionKeyZero(Mode mode, const QMap<QString, QString>& params);
    void executeActionKeyOne(Mode mode, const QMap<QString, QString>& params);
    void executeNewVersionUpload(const QMap<QString, QString>& params);
    // Action "0" of the attachment dialog's windows: whether the application may end.
    bool attachmentContinuationEnds();
    void uploadEachAsNewVersion();
    // After a run that filed `filed`: the metadata file names only what is left
    // to file, for another run; with nothing left it goes with the ".corvane.dat"
    // of its folder. The window's copies go; a failed removal is logged and leaves the rest.
    void settleMetaDataFiles(const QString& metadataFile, const QStringList& filed);
    // Tells the user which attachments the window failed to file, if any.
    void reportAttachmentFailures(const QString& operation);
    // What is uploaded for the file at `index`: its copy, where one was made.
    QString uploadSource(qsizetype index) const;

    TypeFilterChoice frameworkTypeFilters(const QString& fileExtension) const;
    QString temporaryCopyPrefix() const;
    void setAttachmentTitle(QString& title) const;
};
