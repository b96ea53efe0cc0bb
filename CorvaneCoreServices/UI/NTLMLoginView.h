#pragma once

#include "Foundation/Enumerations.h"
#include "UI/SignInDialog.h"

#include <QString>

class QLineEdit;
class QPushButton;
class QShowEvent;

// Asks for a user name and a password when a server answers with a network
// (NTLM) challenge, and reports what the user chose. It sends nothing itself
// and logs nothing: the caller reads Action, UserName and Password after the
// modal run and answers the challenge.
//
// Run modally (ModalWindow, Host and Port set, then exec()): OK with both
// entries answers 1; OK with an entry empty keeps the sheet open; Cancel and
// Escape answer -1001; the close button answers -1000. The entries are kept
// exactly as typed.
class NTLMLoginView : public SignInDialog {
    Q_OBJECT
public:
    explicit NTLMLoginView(QWidget* parent = nullptr);

    QLineEdit* textFieldUserName() const { return m_textFieldUserName; }
    QLineEdit* passwordTextField() const { return m_passwordTextField; }
    QPushButton* OKbutton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // "Log in to [<host>:<port>]".
    QString viewTitle() const { return m_viewTitle; }

    QString Host() const { return m_host; }
    void setHost(const QString& host) { m_host = host; }
    QString Port() const { return m_port; }
    void setPort(const QString& port) { m_port = port; }
    QString UserName() const { return m_userName; }
    void setUserName(const QString& userName) { m_userName = userName; }
    QString Password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    NTLMAction Action() const { return m_action; }
    void setAction(NTLMAction action) { m_action = action; }

    void okButtonClicked();
    void cancelButtonClicked();
    // Ends the modal run with -1000.
    void closeModalWindow();

    // Escape, and anyone asking the dialog to go away, cancel it.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void windowShouldClose() override;

private:
    void buildViewTitle();

    QLineEdit* m_textFieldUserName = nullptr;
    QLineEdit* m_passwordTextField = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QString m_viewTitle;
    QString m_host;
    QString m_port;
    QString m_userName;
    QString m_password;
    NTLMAction m_action = NTLMAction::Cancel;
};
