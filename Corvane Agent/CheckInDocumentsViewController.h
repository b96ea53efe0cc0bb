#pragma once

#include "AgentWindows.h"
#include "CheckInRowActions.h"
#include "CheckInRowDialogs.h"

#include <QDialog>
#include <QList>
#include <QVariantMap>

#include <memory>

class CorvaneTableCellView;
class QLabel;
class QPushButton;
class QTableWidget;

// How resolve all runs the action of one row; the row's own actions unless a
// test puts another in.
class CheckInRowActionSeam {
public:
    virtual ~CheckInRowActionSeam() = default;
    virtual bool retryCheckIn(int row, const CheckInRowTexts& texts, bool resolveAll) = 0;
    virtual bool resolveConflict(int row, const CheckInRowTexts& texts, bool resolveAll) = 0;
};

// The check-in documents window: the check-ins of the signed-in server and
// user that failed, one row each with its Retry or Resolve action, and resolve
// all, which runs those actions over every row. Its rows are its own: what a
// row acts on is read from, and removed from, this window's rows, whatever the
// other list window writes into the rows the two share. They are read from the
// store again when the window is shown again and after each row's action, and
// an empty list says that nothing is waiting.
class CheckInDocumentsViewController : public QDialog, public CheckInRowWindow {
    Q_OBJECT
public:
    static constexpr int StopResponse = -1000;
    static constexpr int CancelResponse = 0;

    explicit CheckInDocumentsViewController(QWidget* parent = nullptr);
    ~CheckInDocumentsViewController() override;

    // Loads the rows from the store; a failed read leaves the rows as they were.
    void getCacheData();
    void refreshData() override;
    void enableControls();
    void resolveAllButtonHandler();
    void onCloseButtonHandler();
    void closeModalWindow(bool cancel = false);

    // ---- CheckInRowWindow ----
    int numberOfRows() const override;
    void selectRow(int row) override;
    CheckOutFile getCheckOutfile() const override;
    void removeDocumentFromTableView() override;

    CheckInRowTexts getCheckOut(int row) const;
    // The actions of a row, acting through this window.
    CheckInRowActions rowActions(int row, const CheckInRowTexts& texts);
    void setRowActionSeam(std::unique_ptr<CheckInRowActionSeam> seam);

    bool ModalWindow() const { return m_modalWindow; }
    void setModalWindow(bool modal) { m_modalWindow = modal; }
    StatusMenu* MenuBarController() const { return m_statusMenuController; }
    void setMenuBarController(StatusMenu* controller) { m_statusMenuController = controller; }
    const QList<QVariantMap>& tableViewData() const { return m_tableViewData; }
    QTableWidget* tableView() const { return m_tableView; }
    QPushButton* resolveAllButton() const { return m_resolveAllButton; }
    // Shown while no row is listed.
    QLabel* emptyNotice() const { return m_emptyNotice; }
    CorvaneTableCellView* cellAt(int row) const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window; no other key does anything.
    void keyPressEvent(QKeyEvent* event) override;

private:
    class OwnRowActions;

    void closeStep();
    void closeWindow();
    void reloadData();
    void publishRows();
    void removeDocumentFromCheckOutData(const QString& docID);
    static void removeCacheData(const QString& cacheFileName);

    QTableWidget* m_tableView;
    QPushButton* m_resolveAllButton;
    QPushButton* m_closeButton;
    QLabel* m_emptyNotice;
    bool m_shownBefore = false;
    // Until the first load: one empty record, shown as one empty row.
    QList<QVariantMap> m_tableViewData{QVariantMap()};
    bool m_modalWindow = false;
    StatusMenu* m_statusMenuController = nullptr;
    std::shared_ptr<CheckInRowDialogs> m_dialogs = std::make_shared<CheckInRowDialogs>();
    std::unique_ptr<CheckInRowActionSeam> m_rowActionSeam;
};
