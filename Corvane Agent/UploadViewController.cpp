#include "UploadViewController.h"

#include "AppDelegate.h"
#include "PickerAddress.h"
#include "TemporaryCopy.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Foundation/Constants.h"
#include "Platform/ApplicationTerminator.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString kTag = QStringLiteral("MENULET:UPLOAD");

void log(const QString& line, std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(line, LogLevel::Debug, kTag, where);
}

std::optional<QUrl> desktopOpenPanel()
{
    // The user's files are under the home; the agent's working folder is
    // wherever the session started it.
    QFileDialog dialog(nullptr, QString(), QDir::homePath());
    dialog.setFileMode(QFileDialog::ExistingFile);
    // No folder is made or removed from here.
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return std::nullopt;
    return dialog.selectedUrls().constFirst();
}

UploadViewController::OpenPanel& openPanel()
{
    static UploadViewController::OpenPanel panel = desktopOpenPanel;
    return panel;
}

void notifyUpload(const QString& path, bool status, const QString& errorDescription)
{
    ApiHelper().showDetailedNotificationAlert(status, UploadViewController::displayName(path),
                                              status ? QStringLiteral("Successfully uploaded document")
                                                     : QStringLiteral("Upload failed-") + errorDescription);
}

// The upload of a temporary copy into the folder, with the window's notice of
// its outcome. It needs nothing of the window, which is closed by then.
void uploadCopy(const QString& copyPath, const QString& folderID)
{
    CheckInAndCheckOutManager cicom;
    const SavedAsNewDocument uploaded = cicom.uploadDocument(copyPath, folderID, QString(), QString(), {}, false);
    notifyUpload(copyPath, uploaded.status, uploaded.errorDescription);
}

void terminateAgent()
{
    ApplicationTerminator::requestTermination();
}

}  // namespace

void UploadViewController::setOpenPanel(OpenPanel panel)
{
    openPanel() = panel ? std::move(panel) : OpenPanel(desktopOpenPanel);
}

std::optional<QString> UploadViewController::chooseFolder(const QString& documentPath)
{
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        delegate->setUploadfilePath(documentPath);
    UploadViewController window;
    window.setModalWindow(true);
    window.resolveConflict = true;
    window.showOpenPanel = false;
    window.uploadfilePath = documentPath;
    window.runModal();
    if (!window.OpenButtonClicked || window.FOLDERID.isEmpty())
        return std::nullopt;
    return window.FOLDERID;
}

UploadViewController::UploadViewController()
    : PickerWindow(kTag, QStringLiteral(" Please check your server settings and try again"))
{
    Global::KeepInDock();
    initialize();
}

UploadViewController::~UploadViewController()
{
    const AppDelegate* delegate = AppDelegate::applicationDelegate();
    if (!delegate || delegate->OpenMenuItems() == 0)
        Global::RemoveFromDock();
}

QString UploadViewController::getInputQueryParameters(const QString& url) const
{
    return PickerAddress::withQuery(url, {{QStringLiteral("protocol"), QStringLiteral("external")},
                                          {QStringLiteral("multiselect"), QStringLiteral("false")},
                                          {QStringLiteral("mode"), QStringLiteral("browse")},
                                          {QStringLiteral("types"), QStringLiteral("folder,folder_shortcut")},
                                          {QStringLiteral("actions"), QStringLiteral("Select")},
                                          {QStringLiteral("start"), startingLocation}});
}

QString UploadViewController::displayName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (!name.startsWith(Global::FILENAME_PREFIX))
        return name;
    return name.mid(name.lastIndexOf(Global::FILENAME_PREFIX) + Global::FILENAME_PREFIX_LENGTH);
}

QString UploadViewController::uploadTitle()
{
    if (!m_uploadTitle)
        m_uploadTitle = Constants::ChooseLocationToUpload() + QStringLiteral(" [") + serverName() + QStringLiteral("]");
    return *m_uploadTitle;
}

QString UploadViewController::createTemporaryCopy_macOS_1015()
{
    const QString source = uploadfilePath;
    const QString result = TemporaryCopy::createTemporaryCopy_macOS_1015(uploadfilePath);
    // Only a path the copy replaced names a copy; else it is the user's own file.
    m_copyMade = result == TemporaryCopy::kSuccess && uploadfilePath != source;
    return result;
}

void UploadViewController::viewWillAppear()
{
    setWindowTitle(showOpenPanel ? uploadTitle()
                                 : Constants::ChooseLocation() + QStringLiteral(" [") + serverName() +
                                       QStringLiteral("]"));
}

void UploadViewController::viewDidAppear()
{
    if (showOpenPanel) {
        setWindowTitle(Constants::ChooseFile());
        loadUploadView();
        closeUnlessReady();
        return;
    }
    if (uploadfilePath.isEmpty())
        activate();
    const AppDelegate* delegate = AppDelegate::applicationDelegate();
    if (delegate && delegate->uploadfilePath())
        uploadfilePath = *delegate->uploadfilePath();
    if (!uploadfilePath.isEmpty() && createTemporaryCopy_macOS_1015() == TemporaryCopy::kFileAccessError)
        terminateAgent();
}

void UploadViewController::loadUploadView()
{
    log(QStringLiteral("Begin loadUploadView"));
    showOpenDialog();
    log(QStringLiteral("End loadUploadView"));
}

void UploadViewController::showOpenDialog()
{
    const std::optional<QUrl> chosen = openPanel()();
    // The page failed while the panel was up, and its alert closed the window:
    // a file chosen now goes nowhere, and nothing is copied for it.
    if (hasClosed())
        return;
    if (!chosen) {
        closeUnlessReady();
        return;
    }
    AppDelegate* delegate = AppDelegate::applicationDelegate();
    const QString path = chosen->isLocalFile() ? chosen->toLocalFile() : QString();
    if (path.isEmpty()) {
        removeTemporaryCopy();
        uploadfilePath.clear();
        if (delegate)
            delegate->setUploadfilePath(QString());
        closeUnlessReady();
        return;
    }
    log(QStringLiteral("********** ") + path);
    if (delegate)
        delegate->setUploadfilePath(path);
    if (uploadfilePath.isEmpty())
        activate();
    // A file chosen again replaces the copy of the one before.
    removeTemporaryCopy();
    uploadfilePath = path;
    const QString copied = createTemporaryCopy_macOS_1015();
    if (copied == TemporaryCopy::kFileAccessError)
        terminateAgent();
    if (copied == TemporaryCopy::kNoCopy) {
        // The engine removes what it uploaded: the user's own file never goes to it.
        notifyUpload(path, false, QStringLiteral("The file could not be copied for the upload."));
        uploadfilePath.clear();
        if (delegate)
            delegate->setUploadfilePath(QString());
        return;
    }
    setWindowTitle(uploadTitle());
}

void UploadViewController::closeUnlessReady()
{
    if (uploadfilePath.isEmpty() || token().isEmpty())
        dismiss(false);
}

void UploadViewController::observeValue(const QUrl& url)
{
    // The picker's own first load comes before the file is chosen.
    if (uploadfilePath.isEmpty())
        return;
    log(QStringLiteral("URL"));
    log(WebDialogBridge::loggable(url));
    activate();
    Global::KeepInDock();
    const QMap<QString, QString> reply = PickerAddress::replyItems(url);
    if (const std::optional<QString> action = PickerAddress::actionOf(reply))
        uploadAction(*action, reply);
}

void UploadViewController::uploadAction(const QString& action, const QMap<QString, QString>& reply)
{
    if (action == QLatin1String("0")) {
        const QString selected = reply.value(QStringLiteral("selected"));
        // No folder, no upload: the picker is still there to choose one.
        if (selected.isEmpty())
            return;
        dismiss(false);
        DATABASE = PickerAddress::getDatabase(selected);
        FOLDERID = selected;
        if (resolveConflict) {
            log(QStringLiteral("uploadAction resolveConflict is true"));
            OpenButtonClicked = true;
            return;
        }
        log(QStringLiteral("uploadAction resolveConflict is false"));
        executeAction = true;
        // The engine removes what it uploaded: only a copy goes to it.
        if (!std::exchange(m_copyMade, false))
            return;
        // The copy is the engine's now; the upload runs once this reply's
        // handling, and with it the window, is over.
        QTimer::singleShot(0, qApp, [copy = uploadfilePath, folder = FOLDERID] { uploadCopy(copy, folder); });
    } else if (action.toUpper() == cancelAction.toUpper()) {
        if (ModalWindow()) {
            closeModalWindow(true);
            return;
        }
        close();
        removeTemporaryCopy();
    }
}

void UploadViewController::removeTemporaryCopy()
{
    if (std::exchange(m_copyMade, false))
        TemporaryCopy::removeCopy(uploadfilePath);
}

void UploadViewController::closeWindow()
{
    if (!MenuBarController())
        return;
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        delegate->uploadDocumentWindowClosed();
    stopWatchingPage();
}
