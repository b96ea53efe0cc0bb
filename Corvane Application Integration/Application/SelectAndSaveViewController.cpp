/*
 * Lets the user pick mail attachments and opens a filing window for them, or hands the job to
 * automation. viewDidLoad signs in and fills two parallel lists, listAttachments for the table and
 * filesPath for the disk; each change of selection then goes through processSelectedFiles, which
 * derives selectedFiles and the enabled buttons from the chosen rows. The buttons hide this dialog
 * and pass the choice to a ViewController made by makeFilingWindow. viewDidLoad has to run before
 * the window is shown, because the first showEvent ends the application if token is still empty.
 */
#include "Application/SelectAndSaveViewController.h"

#include "Application/ModalSession.h"
#include "Application/ViewController.h"
#include "Automation/AutomationFilingSupport.h"
#include "Engine/MailMetadata.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Launch/LaunchContext.h"
#include "Login/LoginManager.h"
#include "Platform/ApplicationTerminator.h"
#include "Platform/URLSession.h"
#include "Session/Global.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const char* const kTag = "cvAI:VIEW";

void terminate()
{
    ApplicationTerminator::requestTermination();
}

// A missing file is no error, so cleanup can run more than once; a failed removal is only logged
// and the caller goes on.
void removeIfPresent(const QString& path)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        CORVANE_LOG(QStringLiteral("Error: ") + file.errorString(), LogLevel::Error, kTag);
}

}  // namespace

SelectAndSaveViewController::SelectAndSaveViewController(QWidget* parent)
    : QWidget(parent)
    , _common(std::int32_t(LaunchContext::arguments().size()), LaunchContext::arguments())
    , corvaneRestApi(URLSession::shared())
    , m_tableView(new QTableWidget(0, 1, this))
    , m_newVersionButton(new QPushButton(tr("New Version"), this))
    , m_newDocumentButton(new QPushButton(tr("New Document"), this))
    , m_selectCheckBox(new QCheckBox(tr("Save all attachments to the same location"), this))
{
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { processSelectedFiles(); });
    connect(m_newDocumentButton, &QPushButton::clicked, this, [this] { newDocumentAction(); });
    connect(m_newVersionButton, &QPushButton::clicked, this, [this] { newVersionAction(); });
    auto* closeButton = new QPushButton(tr("Close"), this);
    connect(closeButton, &QPushButton::clicked, this, [this] { CloseButton(); });

    auto* customView = new QFrame(this);
    customView->setObjectName(QStringLiteral("customView"));
    // The #customView selector keeps the grey off the child widgets, and an alpha of 179 out of
    // 255 makes it about 70 percent opaque.
    customView->setStyleSheet(QStringLiteral("#customView { background-color: rgba(204, 204, 204, 179); }"));
    auto* panel = new QVBoxLayout(customView);
    panel->addWidget(m_tableView);
    panel->addWidget(m_selectCheckBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(closeButton);
    buttons->addStretch();
    buttons->addWidget(m_newVersionButton);
    buttons->addWidget(m_newDocumentButton);
    panel->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(customView);
    resize(520, 360);
    // The empty table has sent no selection signal yet, so this first call is what disables the
    // buttons and the check box.
    processSelectedFiles();
}

// Defaulted here because the header only forward-declares ViewController, and unique_ptr needs the
// complete type to destroy it.
SelectAndSaveViewController::~SelectAndSaveViewController() = default;

void SelectAndSaveViewController::viewDidLoad()
{
    const Mode mode = _common.getMode();
    // An attended run goes straight on to the sign-in below. An unattended one stops here if the
    // hooks ran, and falls back to the same sign-in if LoginWithoutUI gave no token.
    if (!automation.CheckIfAutomationServiceMenuAction())
        Global::KeepInDock();
    else if (invokeHookFunctions(mode))
        return;
    const QString metadataFile = LaunchContext::arguments().value(2);
    const LoginManager::ConnectionResult connection = LoginManager::shared()->isConnectedtoVell();
    token = connection.token;
    if (connection.connected && !token.isEmpty()) {
        getAttachments(metadataFile);
        reloadData();
    } else {
        CORVANE_LOG(QStringLiteral("*****Token Empty.Please check connection settings"), LogLevel::Info, kTag);
        if (connection.response == Global::ModalResponseCancel)
            CorvaneAlert::showWarningMessage(QString(), QString(), AlertStyle::Critical);
    }
    CORVANE_LOG(QStringLiteral("End viewDidLoad"), LogLevel::Info, kTag);
}

bool SelectAndSaveViewController::invokeHookFunctions(Mode mode)
{
    token = _common.LoginWithoutUI(corvaneRestApi);
    if (token.isEmpty())
        return false;
    CORVANE_LOG(QStringLiteral("invokeHookFunctions for select and save attachments"), LogLevel::Info, kTag);
    serverName = corvaneRestApi.ServerName();
    const QStringList arguments = LaunchContext::arguments();
    automation.redirectHooks(arguments, token, mode, arguments.value(2), serverName);
    terminate();
    return true;
}

QStringList SelectAndSaveViewController::getAttachments(const QString& metaDatafilename)
{
    for (const QString& record : AutomationFilingSupport::readMetadataRecords(metaDatafilename)) {
        for (const MailMetadata::Pair& pair : MailMetadata::pairsOf(record)) {
            if (pair.key != QLatin1String("attachment") || !pair.value)
                continue;
            listAttachments << MailMetadata::shownName(QFileInfo(*pair.value).fileName());
            filesPath << *pair.value;
        }
    }
    return listAttachments;
}

void SelectAndSaveViewController::reloadData()
{
    m_tableView->setRowCount(int(listAttachments.size()));
    for (int row = 0; row < listAttachments.size(); ++row)
        m_tableView->setItem(row, 0, new QTableWidgetItem(listAttachments.at(row)));
}

void SelectAndSaveViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // exchange returns the old flag, so viewDidAppear runs on the first show only, not when the
    // dialog is hidden and shown again.
    if (!std::exchange(m_appeared, true))
        viewDidAppear();
}

// With rows in the table, the closing selectAll fires selectionChanged, so processSelectedFiles
// fills selectedFiles and enables the buttons before the user touches a row.
void SelectAndSaveViewController::viewDidAppear()
{
    if (token.isEmpty()) {
        terminate();
        return;
    }
    setWindowTitle(QStringLiteral("Save Attachments to Corvane"));
    m_tableView->horizontalHeader()->hide();
    setFixedSize(size());
    // Every attachment starts chosen.
    m_tableView->selectAll();
}

void SelectAndSaveViewController::processSelectedFiles()
{
    QList<int> rows;
    for (const QModelIndex& index : m_tableView->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows promises no order. Sorting makes the files follow the table: rows 2 and 0
    // become 0 and 2, giving filesPath[0] and then filesPath[2].
    std::sort(rows.begin(), rows.end());
    selectedFiles.clear();
    for (const int row : rows)
        selectedFiles << filesPath.value(row);
    // A new version takes one file; only several can go each to a place of its own.
    m_selectCheckBox->setEnabled(rows.size() >= 2);
    m_newVersionButton->setEnabled(rows.size() == 1);
    m_newDocumentButton->setEnabled(!rows.isEmpty());
}

ViewController& SelectAndSaveViewController::makeFilingWindow(const QStringList& files, const QString& buttonAction)
{
    // The assignment destroys the window of the previous call, so a returned reference holds only
    // until the next one.
    newDocumentViewController = std::make_unique<ViewController>();
    ViewController& window = *newDocumentViewController;
    window.setParentView(this);
    window.listofFiles = files;
    window.buttonAction = buttonAction;
    return window;
}

void SelectAndSaveViewController::newVersionAction()
{
    // hide sends no closeEvent, so cleanup does not run and the handed-over files stay on disk for
    // the filing window.
    hide();
    ViewController& window = makeFilingWindow(selectedFiles, Constants::newVersionButton());
    window.viewDidLoad();
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.activate();
}

void SelectAndSaveViewController::newDocumentAction()
{
    hide();
    const QStringList chosen = selectedFiles;
    if (m_selectCheckBox->isChecked()) {
        ViewController& window = makeFilingWindow(chosen, Constants::newDocumentButton());
        window.sameDestination = true;
        window.viewDidLoad();
        window.setWindowModality(Qt::ApplicationModal);
        window.show();
        window.activate();
        return;
    }
    // One window after the other, each asking where its file goes.
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        // The window gets its one file in listofFiles, but also the full choice and its position
        // in it: for the second of three files, selectedFiles has three entries and fileIndex is
        // 1.
        ViewController& window = makeFilingWindow({chosen.at(i)}, Constants::newDocumentButton());
        window.selectedFiles = chosen;
        window.sameDestination = false;
        window.ModalWindow = true;
        window.fileIndex = int(i);
        window.viewDidLoad();
        // A window that ended otherwise than by filing its file ended the application.
        if (ModalSession::run(window) != ModalSession::stopResponse)
            return;
    }
}

void SelectAndSaveViewController::CloseButton()
{
    cleanup();
    terminate();
}

void SelectAndSaveViewController::closeEvent(QCloseEvent* event)
{
    cleanup();
    terminate();
    event->accept();
}

void SelectAndSaveViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        event->ignore();
        return;
    }
    cleanup();
    terminate();
}

// Takes the metadata path from the arguments and the attachments from filesPath, so it removes
// what getAttachments has listed, chosen or not.
void SelectAndSaveViewController::cleanup()
{
    removeIfPresent(LaunchContext::arguments().value(2));
    for (const QString& path : filesPath)
        removeIfPresent(path);
}
