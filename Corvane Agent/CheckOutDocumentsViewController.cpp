/*
 * Shows the store's checked-out documents in a table and runs the context menu's actions on the
 * selected rows. RefreshTable fills m_tableViewData, which the Rows model reads by reference, so a
 * change to that list needs a matching model notification. The server actions share one path:
 * actOnSelection passes the sign-in gate, selectedDocuments copies out the selection, a method per
 * document calls the engine, and a refresh shows the outcome. deleteDocument asks only for a
 * session and works on the view and the store.
 */
#include "CheckOutDocumentsViewController.h"

#include "AppDelegate.h"
#include "ServerReach.h"
#include "TemporaryCopy.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/PersistentController.h"
#include "Foundation/CustomAlert.h"
#include "Login/LoginManager.h"
#include "Session/Global.h"
#include "UI/PlainText.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("MENULET:CDVC");
const QString kNumber = QStringLiteral("#");
const QString kDocumentID = QStringLiteral("documentid");
const QString kFullFilePath = QStringLiteral("fullfilepath");

// A listing of the store as rows: a value the record does not have stays out of its row.
QList<QVariantMap> rowsOf(const QList<CacheRecord>& records)
{
    QList<QVariantMap> rows;
    for (const CacheRecord& record : records) {
        QVariantMap row;
        for (auto entry = record.begin(); entry != record.end(); ++entry) {
            // A record whose values are all absent becomes an empty map, which RefreshTable drops
            // from the table.
            if (entry.value())
                row.insert(entry.key(), *entry.value());
        }
        rows.append(row);
    }
    return rows;
}

// The private copy and the folder made for it go once the engine has had it.
void removeCopy(const QString& copyPath)
{
    // The file has to go first, as rmdir removes only an empty folder.
    QFile::remove(copyPath);
    QDir().rmdir(QFileInfo(copyPath).absolutePath());
}

}  // namespace

// The window's rows as the table shows them: one column per identifier.
class CheckOutDocumentsViewController::Rows : public QAbstractTableModel {
public:
    // Keeps a reference to the window's list, not a copy: whoever changes that list must do it
    // through remove() or call reload() afterwards.
    explicit Rows(QList<QVariantMap>& rows, QObject* parent) : QAbstractTableModel(parent), m_rows(rows) {}

    void reload()
    {
        // The list has already been replaced when this runs; the reset makes the view read
        // everything again. It also clears the selection, so actions must collect their rows
        // before a refresh.
        beginResetModel();
        endResetModel();
    }
    // The rows vanish from the view at once; the refresh that follows shows what the store holds.
    void remove(QList<int> rows)
    {
        // From the bottom up, so the rows still to go keep their numbers: of rows 1 and 3,
        // removing 3 first leaves 1 in place, while removing 1 first would move the other to 2.
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (const int row : rows) {
            // The view must hear of each removal around the change itself, one row at a time,
            // because the selected rows need not be adjacent.
            beginRemoveRows(QModelIndex(), row, row);
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }

    // A valid parent asks for the children of a cell, and a flat table has none.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(columnIdentifiers().size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const QString& identifier = columnIdentifiers().at(index.column());
        // The number comes from the row's position, so it runs from 1 without gaps after a
        // removal. A key the row lacks gives an invalid value and thus an empty cell.
        const QVariant value =
            identifier == kNumber ? QVariant(index.row() + 1) : m_rows.at(index.row()).value(identifier);
        // The tooltip is the cell's own text, as written.
        return role == Qt::ToolTipRole ? QVariant(PlainText::toolTip(value.toString())) : value;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return columnIdentifiers().value(section);
    }

private:
    QList<QVariantMap>& m_rows;
};

const QStringList& CheckOutDocumentsViewController::columnIdentifiers()
{
    // Each entry is the column's key and its header text at once, and the order here is the order
    // on screen. Another store attribute gets its column by being added to this list alone.
    static const QStringList identifiers{kNumber,         kDocumentID,     QStringLiteral("document"),
                                         QStringLiteral("version"), QStringLiteral("type"),
                                         QStringLiteral("currentstate"), QStringLiteral("currentstatus"),
                                         QStringLiteral("accesspermission"), QStringLiteral("lastModifiedDate"),
                                         kFullFilePath};
    return identifiers;
}

// Qt::Window makes this a window of its own even when it has a parent.
CheckOutDocumentsViewController::CheckOutDocumentsViewController(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_cicom(std::make_unique<CheckInAndCheckOutManager>()),
      m_rows(new Rows(m_tableViewData, this)),
      m_tableView(new QTableView(this)),
      m_refreshButton(new QPushButton(QStringLiteral("Refresh"), this)),
      m_closeButton(new QPushButton(QStringLiteral("Close"), this))
{
    m_tableView->setModel(m_rows);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    // With this policy the view builds its context menu from its own actions, so the order of the
    // calls below is the order of the menu.
    m_tableView->setContextMenuPolicy(Qt::ActionsContextMenu);
    addMenuAction(QStringLiteral("Save and Sync"), &CheckOutDocumentsViewController::SaveAndSync);
    addMenuAction(QStringLiteral("Save as New Document"), &CheckOutDocumentsViewController::SaveAsNewDocument);
    addMenuAction(QStringLiteral("Save as New Version"), &CheckOutDocumentsViewController::SaveNewversionDocument);
    addMenuAction(QStringLiteral("Check In"), &CheckOutDocumentsViewController::CheckIn);
    addMenuAction(QStringLiteral("Delete"), &CheckOutDocumentsViewController::deleteDocument);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_refreshButton);
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tableView);
    layout->addLayout(buttons);
    resize(900, 400);
    connect(m_refreshButton, &QPushButton::clicked, this, &CheckOutDocumentsViewController::RefreshTable);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Filled right away, so the rows can be read before the window is first shown; showEvent reads
    // the store again.
    RefreshTable();
}

CheckOutDocumentsViewController::~CheckOutDocumentsViewController()
{
    // The application leaves the Dock only when no other window is counted as open; without a
    // delegate there is no count to go by and nothing is done.
    if (AppDelegate* delegate = AppDelegate::applicationDelegate(); delegate && delegate->OpenMenuItems() == 0)
        Global::RemoveFromDock();
}

QAction* CheckOutDocumentsViewController::addMenuAction(const QString& title,
                                                        void (CheckOutDocumentsViewController::*action)())
{
    // The table view owns the action, and contextMenuActions later returns it from there.
    auto* menuAction = new QAction(title, m_tableView);
    connect(menuAction, &QAction::triggered, this, action);
    m_tableView->addAction(menuAction);
    return menuAction;
}

QList<QAction*> CheckOutDocumentsViewController::contextMenuActions() const
{
    return m_tableView->actions();
}

void CheckOutDocumentsViewController::RefreshTable()
{
    CORVANE_LOG(QStringLiteral("Refresh tableview"), LogLevel::Info, kTag);
    const PersistentRecords records = PersistentController::retrieve();
    // The shared list and the table come from two separate reads. When this one fails, the
    // delegate keeps the list it had, while the table is still filled from its own listing.
    if (records.status) {
        if (AppDelegate* delegate = AppDelegate::applicationDelegate())
            delegate->updateCheckOutfilesData(rowsOf(records.data));
    }
    m_tableViewData = rowsOf(PersistentController::checkOutfilesTableData());
    // A listing that never ran leaves one empty record: no document to show.
    m_tableViewData.removeIf([](const QVariantMap& row) { return row.isEmpty(); });
    // Comes last, because the view may read the rows again as soon as it is told of the reset.
    m_rows->reload();
}

bool CheckOutDocumentsViewController::passesSignInGate(bool needsServer)
{
    // The server is asked before the session, and not at all for an action that works on the store
    // alone.
    if (needsServer && !ServerReach::answersOrTell()) {
        RefreshTable();
        return false;
    }
    const LoginManager::ConnectionResult session = LoginManager::shared()->isConnectedtoVell();
    // Being connected is not enough: an empty token also stops the action. Either refusal
    // refreshes the table, so it shows the store's present state.
    if (session.connected && !session.token.isEmpty())
        return true;
    CORVANE_LOG(QStringLiteral("VFM-CDVC: token is empty"), LogLevel::Debug, kTag);
    RefreshTable();
    return false;
}

QList<CheckOutDocumentsViewController::Selected> CheckOutDocumentsViewController::selectedDocuments() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_tableView->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model does not promise row order: picking row 4 and then row 1 must still be
    // handled as 1, 4.
    std::sort(rows.begin(), rows.end());
    QStringList described;
    for (const int row : rows)
        described << QString::number(row);
    CORVANE_LOG(QStringLiteral("VFM-CDVC: Selected rows - ") + described.join(','), LogLevel::Debug, kTag);
    QList<Selected> documents;
    for (const int row : rows) {
        // Id and path are copied out, so they stay valid when the list is later changed or read
        // again. A row without an id is left out, since the engine and store calls are keyed by
        // it.
        const QVariantMap& shown = m_tableViewData.at(row);
        const QString docid = shown.value(kDocumentID).toString();
        if (!docid.isEmpty())
            documents.append({row, docid, shown.value(kFullFilePath).toString()});
    }
    return documents;
}

void CheckOutDocumentsViewController::actOnSelection(void (CheckOutDocumentsViewController::*action)(const Selected&))
{
    if (!passesSignInGate(true))
        return;
    // The selection is read once, after the gate. The per-document methods return nothing, so a
    // document that fails does not stop those after it. The refresh waits until the loop is done,
    // as it clears the selection.
    for (const Selected& document : selectedDocuments())
        (this->*action)(document);
    RefreshTable();
}

void CheckOutDocumentsViewController::SaveAndSync()
{
    actOnSelection(&CheckOutDocumentsViewController::saveAndSync);
}

void CheckOutDocumentsViewController::SaveAsNewDocument()
{
    actOnSelection(&CheckOutDocumentsViewController::saveAsNewDocument);
}

void CheckOutDocumentsViewController::SaveNewversionDocument()
{
    actOnSelection(&CheckOutDocumentsViewController::saveNewVersion);
}

void CheckOutDocumentsViewController::CheckIn()
{
    actOnSelection(&CheckOutDocumentsViewController::checkIn);
}

// The engine gets a copy of the working file to upload: the working file, its
// record and its lock stay where they are, as the document is still open for editing.
void CheckOutDocumentsViewController::saveAndSync(const Selected& document)
{
    CORVANE_LOG(QStringLiteral("Selected File Name - ") + document.docid, LogLevel::Debug, kTag);
    const TemporaryCopy::Attempt copy = TemporaryCopy::intoPrivateFolder(document.path);
    // An empty path is the sign that no copy was made; the user is told why and this document is
    // skipped.
    if (copy.copyPath.isEmpty()) {
        CORVANE_LOG(QStringLiteral("No copy to sync: ") + copy.description, LogLevel::Error, kTag);
        CorvaneAlert::showWarningMessage(copy.description, QString(), AlertStyle::Critical);
        return;
    }
    // The engine gets both paths, the copy to upload and the working file it stands for. The copy
    // is deleted straight afterwards, which relies on the call not returning before the upload is
    // finished.
    m_cicom->saveAndSync(document.docid, copy.copyPath, document.path, QString());
    removeCopy(copy.copyPath);
}

void CheckOutDocumentsViewController::saveAsNewDocument(const Selected& document)
{
    CORVANE_LOG(QStringLiteral("VFM-CDVC: Selected File Name - ") + document.docid, LogLevel::Debug, kTag);
    // Looked up first because the upload needs the access value of the record; nothing else of it
    // is used here.
    const CheckedOutRecord checked =
        m_cicom->checkIfDocumentIsAlreadyCheckedOut(document.docid, QStringLiteral("Save as new version document"));
    m_cicom->uploadAsNewDocument(document.docid, document.path, QString(), QString(), QJsonObject(), checked.access);
}

void CheckOutDocumentsViewController::saveNewVersion(const Selected& document)
{
    CORVANE_LOG(QStringLiteral("VFM-CDVC: Selected File Name - ") + document.docid, LogLevel::Debug, kTag);
    m_cicom->saveNewversionDocument(document.docid, document.path);
}

void CheckOutDocumentsViewController::checkIn(const Selected& document)
{
    CORVANE_LOG(QStringLiteral("VFM-CDVC: Selected File Name - ") + document.docid, LogLevel::Debug, kTag);
    // Status and message only go to the log here; the table shows the result through the refresh
    // in actOnSelection.
    const EngineStatus checkedIn = m_cicom->checkInDocument(document.docid, document.path);
    // Both values go into one arg() call, so a "%1" inside the message is not taken for a
    // placeholder.
    CORVANE_LOG(QStringLiteral("VFM-CDVC: check-in status - %1 %2")
                    .arg(checkedIn.status ? QStringLiteral("true") : QStringLiteral("false"), checkedIn.message),
                LogLevel::Debug, kTag);
}

// Only the records go; nothing asks the server, which keeps the check-outs.
void CheckOutDocumentsViewController::deleteDocument()
{
    if (!passesSignInGate(false))
        return;
    // Must be taken before the rows are removed: removal shifts the row numbers and shrinks the
    // selection, and the ids are still needed for the store.
    const QList<Selected> documents = selectedDocuments();
    QList<int> rows;
    for (const Selected& document : documents)
        rows.append(document.row);
    m_rows->remove(rows);
    for (const Selected& document : documents)
        PersistentController::deleteRecord(document.docid);
    RefreshTable();
}

void CheckOutDocumentsViewController::showEvent(QShowEvent* event)
{
    Global::KeepInDock();
    RefreshTable();
    // Set at each showing, so the title names the current server even when it changed while the
    // window was hidden.
    setWindowTitle(QStringLiteral("Checkout Documents Cache Data [") + Global::ServerURL() + ']');
    QWidget::showEvent(event);
    raise();
    activateWindow();
}

void CheckOutDocumentsViewController::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Told last, so nothing here touches the window once the delegate has dealt with its closing.
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        delegate->checkOutDocumentsWindowClosed();
}
