#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class CheckInAndCheckOutManager;
class QAction;
class QPushButton;
class QTableView;

// The checked-out documents window: every document of the local store that
// belongs to the signed-in user on the current server and whose file is still
// in the checkout folder, in ascending order of document id. Its context menu
// saves and syncs a document, uploads it as a new document or a new version,
// checks it in, or deletes its record; everything it changes goes through the
// engine and the store, and it keeps only the rows it shows. Main thread only:
// the engine's calls block until the server has answered.
class CheckOutDocumentsViewController : public QWidget {
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("CheckOutDocumentsCacheWindowController");

    explicit CheckOutDocumentsViewController(QWidget* parent = nullptr);
    ~CheckOutDocumentsViewController() override;

    // The column identifiers in order: "#" numbers the rows from 1, every other
    // one is the key of the row's value it shows.
    static const QStringList& columnIdentifiers();

    // Reads the store again, hands its rows to the agent's shared list and shows them.
    void RefreshTable();
    // The context menu's actions, on the selected document.
    void SaveAndSync();
    void SaveAsNewDocument();
    void SaveNewversionDocument();
    void CheckIn();
    // Removes only the store's record of the first selected row: the file stays
    // in the checkout folder and the document checked out on the server.
    void deleteDocument();

    const QList<QVariantMap>& tableViewData() const { return m_tableViewData; }
    QTableView* tableView() const { return m_tableView; }
    QPushButton* refreshButton() const { return m_refreshButton; }
    QList<QAction*> contextMenuActions() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Rows;

    // The action goes on only with a session, after a sign-in when one was needed.
    bool passesSignInGate();
    QString selectedText(const QString& identifier) const;
    QAction* addMenuAction(const QString& title, void (CheckOutDocumentsViewController::*action)());

    std::unique_ptr<CheckInAndCheckOutManager> m_cicom;
    QList<QVariantMap> m_tableViewData;
    Rows* m_rows;
    QTableView* m_tableView;
    QPushButton* m_refreshButton;
    QPushButton* m_closeButton;
};
