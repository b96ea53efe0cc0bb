#pragma once

#include "UI/SignInDialog.h"

#include <QString>

#include <memory>
#include <optional>

class LoginManager;
class QKeyEvent;
class QLabel;
class QPushButton;
class QShowEvent;

// The sign-in window used when the managed configuration signs users in
// through the external browser. Sign In hands the login manager's code
// verifier and state and this program's identifier to the other programs,
// starts the browser with the sign-in address and ends the window. The code
// does not come back to the window: the browser returns to the agent's URL
// scheme and the agent exchanges it, or to a loopback address that this
// program serves meanwhile (see LoginManager::beginBrowserSignIn()).
//
// Run modally (ModalWindow set, then exec()): Sign In answers 1 once the
// browser start was requested; cancel, Escape and the close button answer
// -1000. With the browser missing, or the loopback address taken by another
// program, Sign In alerts and the window stays open.
class WebLoginViewController : public SignInDialog {
    Q_OBJECT
public:
    static inline const QString viewTitle = QStringLiteral("Sign In");

    // Starts the agent when it does not run yet: it receives the browser's return.
    explicit WebLoginViewController(std::shared_ptr<LoginManager> loginManager, QWidget* parent = nullptr);
    ~WebLoginViewController() override;

    QString serverName() const { return m_serverName; }
    QPushButton* signInButton() const { return m_signInButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QLabel* versionLabel() const { return m_versionLabel; }

    // "Version: <version> (<build>) ", with the trailing blank.
    static QString versionText();

    void signInButtonHandler();
    void cancelButtonHandler();
    // False when the browser is missing; nothing is handed over then.
    bool openBrowser();
    // Whether the configured browser program exists; alerts the user when not.
    static bool isChromeInstalled();
    // Ends the modal run with 1.
    void closeModalWindow();

    // Anyone asking the dialog to go away cancels it.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void windowShouldClose() override;

private:
    static void appCompletionHandler(const QString& program, std::optional<qint64> processId);

    std::shared_ptr<LoginManager> m_loginManager;
    QString m_serverName;
    QLabel* m_welcomeLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QPushButton* m_signInButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
