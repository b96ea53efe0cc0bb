#pragma once

#include "AutomationSwitches/Automation.h"
#include "Common/Common.h"
#include "Rest/CorvaneRestApiServices.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QPushButton;
class QTableWidget;
class ViewController;

// "Save Attachments to Corvane": lists the attachments that a mail client
// handed over in its metadata file, and files the ones the user chooses in
// the filing window, as new documents or as a new version. New documents go
// all to one place, or, one window after the other, each to its own.
//
// Made, then viewDidLoad(), then shown, once per run of the application;
// closing it, Escape and Close remove the handed-over files and end the
// application. Main thread only.
class SelectAndSaveViewController : public QWidget {
    Q_OBJECT
public:
    explicit SelectAndSaveViewController(QWidget* parent = nullptr);
    ~SelectAndSaveViewController() override;

    void viewDidLoad();
    // Reads the attachments of a metadata file into listAttachments (their
    // names as shown) and filesPath (their paths); gives listAttachments.
    QStringList getAttachments(const QString& metaDatafilename);
    // Rebuilds selectedFiles from the chosen rows, and what may be pressed:
    // nothing without a row; either button with one; a new document for each
    // of several, in one place or not.
    void processSelectedFiles();
    // Files the chosen attachments as new documents.
    void newDocumentAction();
    // Files the chosen attachment as a new version of a document.
    void newVersionAction();

    QTableWidget* tableView() const { return m_tableView; }
    QPushButton* newDocumentButton() const { return m_newDocumentButton; }
    QPushButton* newVersionButton() const { return m_newVersionButton; }
    QCheckBox* selectCheckBox() const { return m_selectCheckBox; }

    QStringList selectedFiles;
    QStringList listAttachments;
    QStringList filesPath;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void viewDidAppear();
    // Lists the attachments read so far.
    void reloadData();
    void CloseButton();
    // The handed-over files go: the metadata file and each attachment.
    void cleanup();
    // The unattended run: hands the action to automation and ends the
    // application. False when it could not sign in, so nothing ran.
    bool invokeHookFunctions(Mode mode);
    // A filing window of this dialog for the files, as the button asks.
    ViewController& makeFilingWindow(const QStringList& files, const QString& buttonAction);

    Common _common;
    Automation automation;
    CorvaneRestApiServices corvaneRestApi;
    // A secret: never logged or shown.
    QString token;
    QString serverName;
    // The filing window last opened.
    std::unique_ptr<ViewController> newDocumentViewController;

    QTableWidget* m_tableView = nullptr;
    QPushButton* m_newVersionButton = nullptr;
    QPushButton* m_newDocumentButton = nullptr;
    QCheckBox* m_selectCheckBox = nullptr;
    bool m_appeared = false;
};
