/*
 * Keeps a dialog table of failed check-ins in step with a list of records: the store's records are
 * filtered into m_tableViewData, published to the application delegate and turned into one cell
 * widget each. Table row and list index are the same number, so a change to the list must be
 * followed by reloadData before a row number is used again. Row actions come back through
 * selectRow, getCheckOutfile and removeDocumentFromTableView, in that order, because the record is
 * found by the selection. The ways of closing meet in closeStep, which has a modal and a modeless
 * road.
 */
#include "CheckInDocumentsViewController.h"

#include "AppDelegate.h"
#include "CorvaneTableCellView.h"
#include "ServerReach.h"

#include "Session/ApiHelper.h"
#include "Session/Global.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const QString kTag = QStringLiteral("MENULET:CR");

QString documentIdOf(const QVariantMap& record)
{
    return CheckInRowContent::checkOutFileOf(record).docID;
}

// Removes the first record whose document id is `docID`, letter case aside.
void removeFirstWithDocumentId(QList<QVariantMap>& rows, const QString& docID)
{
    // Records without an id are passed over, so an empty docID removes nothing. With the ids "A1",
    // "b2", "B2" and docID "B2", just index 1 goes; returning at once also keeps the loop off the
    // shifted indexes.
    for (qsizetype at = 0; at < rows.size(); ++at) {
        const QString id = documentIdOf(rows.at(at));
        if (!id.isEmpty() && id.compare(docID, Qt::CaseInsensitive) == 0) {
            rows.removeAt(at);
            return;
        }
    }
}

}  // namespace

// The row's own actions, made afresh for each row resolve all comes to.
class CheckInDocumentsViewController::OwnRowActions : public CheckInRowActionSeam {
public:
    explicit OwnRowActions(CheckInDocumentsViewController& window) : m_window(window) {}
    bool retryCheckIn(int row, const CheckInRowTexts& texts, bool resolveAll) override
    {
        return m_window.rowActions(row, texts).retryCheckIn(resolveAll);
    }
    bool resolveConflict(int row, const CheckInRowTexts& texts, bool resolveAll) override
    {
        return m_window.rowActions(row, texts).resolveConflict(resolveAll);
    }

private:
    // A plain reference is enough while the window owns this object through m_rowActionSeam.
    CheckInDocumentsViewController& m_window;
};

CheckInDocumentsViewController::CheckInDocumentsViewController(QWidget* parent)
    : QDialog(parent)
    , m_tableView(new QTableWidget(this))
    , m_resolveAllButton(new QPushButton(tr("Resolve All"), this))
    , m_closeButton(new QPushButton(Constants::CloseButtonCaption(), this))
    , m_emptyNotice(new QLabel(tr("Nothing is waiting to be checked in."), this))
    , m_rowActionSeam(std::make_unique<OwnRowActions>(*this))
{
    m_tableView->setColumnCount(1);
    m_tableView->horizontalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_resolveAllButton, &QPushButton::clicked, this, &CheckInDocumentsViewController::resolveAllButtonHandler);
    connect(m_closeButton, &QPushButton::clicked, this, &CheckInDocumentsViewController::onCloseButtonHandler);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_resolveAllButton);
    buttons->addStretch(1);
    buttons->addWidget(m_closeButton);
    m_emptyNotice->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tableView, 1);
    layout->addWidget(m_emptyNotice);
    layout->addLayout(buttons);
    resize(560, 360);

    // If this first read fails, the list still holds its one empty record, and the table starts
    // with one empty row.
    getCacheData();
    m_closeButton->setDefault(true);
    reloadData();
    // Needs the finished table: it selects row 0 and switches resolve all by the row count.
    enableControls();
}

// The counterpart of KeepInDock in showEvent: the Dock entry goes only if the delegate is there
// and counts no open menu items.
CheckInDocumentsViewController::~CheckInDocumentsViewController()
{
    if (AppDelegate* delegate = AppDelegate::applicationDelegate(); delegate && delegate->OpenMenuItems() == 0)
        Global::RemoveFromDock();
}

void CheckInDocumentsViewController::getCacheData()
{
    const std::optional<QList<QVariantMap>> records = CheckInRowContent::failedCheckIns();
    // A failed read and an empty result differ: the first returns here and publishes nothing, the
    // second goes on and clears both this window's rows and the shared ones.
    if (!records)
        return;
    m_tableViewData = CheckInRowContent::filterCurrentlyOpenedDocuments(*records);
    publishRows();
}

// The rebuild loses the selection and does not restore it; showEvent calls enableControls
// afterwards for that.
void CheckInDocumentsViewController::refreshData()
{
    CORVANE_LOG(QStringLiteral("Begin refreshData"), LogLevel::Info, kTag);
    getCacheData();
    reloadData();
    CORVANE_LOG(QStringLiteral("End refreshData"), LogLevel::Info, kTag);
}

void CheckInDocumentsViewController::publishRows()
{
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        delegate->updateCheckOutfilesData(m_tableViewData);
}

void CheckInDocumentsViewController::reloadData()
{
    // Holds back the table's own signals, such as itemSelectionChanged, while its rows are half
    // built.
    const QSignalBlocker quiet(m_tableView);
    // Going through zero rows drops the old cell widgets and the selection, so no cell keeps the
    // texts or the row number of an earlier list.
    m_tableView->setRowCount(0);
    m_tableView->setRowCount(static_cast<int>(m_tableViewData.size()));
    for (int row = 0; row < m_tableView->rowCount(); ++row) {
        auto* cell = new CorvaneTableCellView;
        const CheckInRowTexts texts = getCheckOut(row);
        // A record without a file path gets a blank cell with no parent view, so that the row
        // count still equals the list size.
        if (!texts.filePath.isEmpty()) {
            cell->fill(texts, row);
            cell->setParentView(this);
        }
        // The table takes ownership of the cell, which is why it is created without a parent and
        // not deleted here.
        m_tableView->setCellWidget(row, 0, cell);
        m_tableView->setRowHeight(row, cell->sizeHint().height());
    }
    const bool empty = m_tableView->rowCount() < 1;
    m_emptyNotice->setVisible(empty);
    m_resolveAllButton->setEnabled(!empty);
}

void CheckInDocumentsViewController::enableControls()
{
    if (m_tableView->rowCount() < 1) {
        m_resolveAllButton->setEnabled(false);
        return;
    }
    m_tableView->selectRow(0);
    m_resolveAllButton->setEnabled(true);
}

int CheckInDocumentsViewController::numberOfRows() const
{
    return m_tableView->rowCount();
}

void CheckInDocumentsViewController::selectRow(int row)
{
    m_tableView->clearSelection();
    m_tableView->selectRow(row);
}

CorvaneTableCellView* CheckInDocumentsViewController::cellAt(int row) const
{
    return qobject_cast<CorvaneTableCellView*>(m_tableView->cellWidget(row, 0));
}

CheckInRowTexts CheckInDocumentsViewController::getCheckOut(int row) const
{
    // QList::at needs an index in range; a row outside the list gives empty texts instead.
    if (row < 0 || row >= m_tableViewData.size())
        return {};
    return CheckInRowContent::rowTexts(m_tableViewData.at(row));
}

// Takes the lowest selected row number, so rows 4 and 2 would give 2, and uses it as the index
// into the list. No selection, or a row beyond the list, gives an empty record, which the row
// actions recognise by its empty id.
CheckOutFile CheckInDocumentsViewController::getCheckOutfile() const
{
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return {};
    int lowest = selected.first().row();
    for (const QModelIndex& index : selected)
        lowest = std::min(lowest, index.row());
    CORVANE_LOG("Selected row - " + QString::number(lowest), LogLevel::Debug, kTag);
    if (lowest >= m_tableViewData.size())
        return {};
    return CheckInRowContent::checkOutFileOf(m_tableViewData.at(lowest));
}

// The record is read before anything else, because reloadData clears the selection that identifies
// it. The remaining rows pass the filter again before they are shown.
void CheckInDocumentsViewController::removeDocumentFromTableView()
{
    const CheckOutFile record = getCheckOutfile();
    removeDocumentFromCheckOutData(record.docID);
    removeCacheData(record.cacheDataFileName);
    m_tableViewData = CheckInRowContent::filterCurrentlyOpenedDocuments(m_tableViewData);
    reloadData();
}

void CheckInDocumentsViewController::removeDocumentFromCheckOutData(const QString& docID)
{
    if (docID.isEmpty())
        return;
    removeFirstWithDocumentId(m_tableViewData, docID);
    if (AppDelegate* delegate = AppDelegate::applicationDelegate()) {
        // The shared rows are edited as a copy and handed back, not replaced by this window's
        // list, so entries that only the shared list has are kept.
        QList<QVariantMap> shared = delegate->checkOutfilesTableData();
        removeFirstWithDocumentId(shared, docID);
        delegate->updateCheckOutfilesData(shared);
    }
}

// A name such as "sub/a" is refused because its last part, "a", differs from the whole. "." and
// ".." equal their own last part and need tests of their own.
void CheckInDocumentsViewController::removeCacheData(const QString& cacheFileName)
{
    // A name from the store, never a path: nothing outside the cache folder goes.
    if (cacheFileName.isEmpty() || QFileInfo(cacheFileName).fileName() != cacheFileName || cacheFileName == "." ||
        cacheFileName == "..")
        return;
    // The name is appended without a separator, so the folder text must end in one. An empty
    // folder would turn the name into a path relative to the working directory, hence the check.
    const QString cacheFolder = Constants::cacheFilePath();
    if (!cacheFolder.isEmpty())
        QFile::remove(cacheFolder + cacheFileName);
}

CheckInRowActions CheckInDocumentsViewController::rowActions(int row, const CheckInRowTexts& texts)
{
    // The guarded pointer turns null when the window is destroyed, so an action that outlasts it
    // gets null instead of a dangling pointer.
    QPointer<CheckInDocumentsViewController> window(this);
    return CheckInRowActions([window]() -> CheckInRowWindow* { return window.data(); }, m_dialogs, row, texts);
}

void CheckInDocumentsViewController::setRowActionSeam(std::unique_ptr<CheckInRowActionSeam> seam)
{
    m_rowActionSeam = std::move(seam);
}

void CheckInDocumentsViewController::resolveAllButtonHandler()
{
    // Every row's action goes to the server: one word that it cannot be reached is enough.
    if (!ServerReach::answersOrTell())
        return;
    // Walks from the bottom, so a removal does not shift the rows still to come. With rows A, B,
    // C, if C fails and B succeeds, A and C remain and the walk resumes at C, which is tried a
    // second time. An action may therefore report success only when its row has left the table;
    // otherwise the same rows would come round again without end.
    int row = m_tableView->rowCount() - 1;
    while (row >= 0) {
        // Read afresh on each turn, since a success moves records to other row numbers.
        const CheckInRowTexts texts = getCheckOut(row);
        bool succeeded = false;
        if (texts.actionButtonTitle == Constants::ResolveButtonCaption())
            succeeded = m_rowActionSeam->resolveConflict(row, texts, true);
        else if (texts.actionButtonTitle == Constants::RetryButtonCaption())
            succeeded = m_rowActionSeam->retryCheckIn(row, texts, false);
        // A success shortened the rows: the walk starts again from the new last row.
        row = succeeded ? m_tableView->rowCount() - 1 : row - 1;
    }
    // The actions moved the selection or lost it in a rebuild; this selects the first row again,
    // or disables the button when none is left.
    enableControls();
}

void CheckInDocumentsViewController::showEvent(QShowEvent* event)
{
    // The first showing skips the reload below because the constructor has just loaded the rows.
    QDialog::showEvent(event);
    // Shown again from the menu, the list is the store's of now: check-ins
    // that ended meanwhile leave it, new failures join it.
    if (std::exchange(m_shownBefore, true)) {
        refreshData();
        enableControls();
    }
    Global::KeepInDock();
    setWindowTitle("Check In Documents - [" + Global::ServerURL() + "]");
    ApiHelper().setBadgeCount();
    raise();
    activateWindow();
}

void CheckInDocumentsViewController::onCloseButtonHandler()
{
    closeStep();
}

// Replaces QDialog's own rejection, so that a modeless window also reports its closing to the
// delegate.
void CheckInDocumentsViewController::reject()
{
    closeStep();
}

// The base handler is not called: it would reject a visible dialog, and closeStep has already done
// that work.
void CheckInDocumentsViewController::closeEvent(QCloseEvent* event)
{
    closeStep();
    event->accept();
}

void CheckInDocumentsViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        closeStep();
}

// A modal window just ends its run with a result code. A modeless one is hidden first, so it is
// off the screen by the time the delegate hears of it.
void CheckInDocumentsViewController::closeStep()
{
    if (m_modalWindow) {
        closeModalWindow(false);
        return;
    }
    hide();
    closeWindow();
}

// StopResponse, -1000, cannot be mistaken for QDialog's own results 0 and 1, whereas
// CancelResponse equals QDialog::Rejected.
void CheckInDocumentsViewController::closeModalWindow(bool cancel)
{
    done(cancel ? CancelResponse : StopResponse);
}

void CheckInDocumentsViewController::closeWindow()
{
    // Without a menu controller set, the delegate is not told; hiding is then all that closing
    // does.
    if (!m_statusMenuController)
        return;
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        delegate->checkInDocumentsWindowClosed();
}
