#pragma once

#include "Common/Common.h"
#include "Engine/CheckInAndCheckOutManager.h"
#include "Rest/CorvaneRestApiServices.h"
#include "UI/WebDialogBridge.h"

#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QWebEngineView;
class ViewController;
struct ScriptMessage;
class ScriptMessageHandler;

// The window in which the user confirms a new version of a document that is
// on the server: the server's document-properties dialog, signed in, whose
// reply saves the opener's upload as that version (or, for an attachment the
// attachment dialog files, as a version made from the attachment). The
// application runs one action, so every ending of the window ends it.
//
// The opener sets the document, the upload lists, the token and the button,
// then viewDidLoad(), then shows it. Main thread only.
class NewVersionViewController : public QWidget {
    Q_OBJECT
public:
    explicit NewVersionViewController(QWidget* parent = nullptr);
    ~NewVersionViewController() override;

    void viewDidLoad();
    // The dialog's address: the document, the file's name and the Word types.
    QString getNewVersionsDialog(const QString& url, const QString& fileNameOnly) const;

    // The filing window that opened this one.
    ViewController* ParentView() const;
    void setParentView(ViewController* view);

    QWebEngineView* webView() const { return m_webView; }

    // ---- Set by the opener ----
    QString DATABASE;
    // The document that takes the version, <library>!<number>.<version>.
    QString DOCUMENTID;
    QString FOLDERID;
    // The local document being saved, first.
    QStringList originalfileName;
    // The paths the dialog and the title use; removed when they are temporary files of their own.
    QStringList uploadfilePath;
    // What is uploaded, first.
    QStringList uploadfileName;
    // The file's name as the dialog shows it, first.
    QStringList uploadfileNameOnly;
    bool istemporaryFilePath = false;
    // A secret: never logged or shown.
    QString token;
    // Constants::newVersionButton() when an attachment is filed as the version.
    QString buttonAction;

    // ---- Of the window ----
    QString SERVER_NAME;
    QString BASE_URL;
    // The server as the window's title names it.
    QString serverName;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void initializeWebView();
    void userContentController(const ScriptMessage& message);
    void cancel();
    void processResponseForNewVersion(const QJsonObject& body);
    void observeValue(const QUrl& url);
    void saveFromAddress();
    void deleteTemporaryFile();
    void didFailProvisionalNavigation(const WebDialogBridge::LoadFailure& failure);
    void windowShouldClose();
    // The calling application's document closes before the program saves it anew.
    void closeCallingDocument();
    // The window's task ends with the first reply that carries it out.
    bool takeReply();

    CheckInAndCheckOutManager cicom;
    CorvaneRestApiServices corvaneRestApi;
    Common _common;
    QPointer<ViewController> _view;
    std::shared_ptr<ScriptMessageHandler> m_handler;
    QWebEngineView* m_webView = nullptr;
    WebDialogBridge* m_bridge = nullptr;
    // The query of the dialog's own address.
    QMap<QString, QString> m_requestParameters;
    bool m_appeared = false;
    bool m_answered = false;
};
