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
// saves and syncs the selected documents, uploads them as new documents or new
// versions, checks them in, or deletes their records; everything it changes
// goes through the engine and the store, and it keeps only the rows it shows.
// The list is the store's and opens without the server. Main thread only: the
// engine's calls block until the server has answered.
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
    // The context menu's actions, each on every selected row from the top, and
    // only on those: a row taken out of the selection is not acted on. The
    // four that go to the server first say so when it cannot be reached.
    void SaveAndSync();
    void SaveAsNewDocument();
    void SaveNewversionDocument();
    void CheckIn();
    // Removes only the store's records of the selected rows: the files stay in
    // the checkout folder and the documents checked out on the server.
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

    // A selected row's document.
    struct Selected {
        int row = 0;
        QString docid;
        QString path;
    };

    // The action goes on only with a session, after a sign-in when one was
    // needed, and with `needsServer` only while the server can be reached.
    bool passesSignInGate(bool needsServer);
    // The selected rows with a document, from the top.
    QList<Selected> selectedDocuments() const;
    void actOnSelection(void (CheckOutDocumentsViewController::*action)(const Selected&));
    void saveAndSync(const Selected& document);
    void saveAsNewDocument(const Selected& document);
    void saveNewVersion(const Selected& document);
    void checkIn(const Selected& document);
    QAction* addMenuAction(const QString& title, void (CheckOutDocumentsViewController::*action)());

    std::unique_ptr<CheckInAndCheckOutManager> m_cicom;
    QList<QVariantMap> m_tableViewData;
    Rows* m_rows;
    QTableView* m_tableView;
    QPushButton* m_refreshButton;
    QPushButton* m_closeButton;
};
