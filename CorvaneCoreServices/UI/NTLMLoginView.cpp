/*
 * Builds the user name and password sheet and turns each way of leaving it into a modal answer. OK
 * copies the entries into the fields a caller reads after the run, then ends the window through
 * SignInDialog. Cancel and Escape share one path, while a close request comes in through
 * windowShouldClose().
 */
#include "UI/NTLMLoginView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NTLMLoginView::NTLMLoginView(QWidget* parent) : SignInDialog(parent)
{
    m_textFieldUserName = new QLineEdit(this);
    m_textFieldUserName->setObjectName(QStringLiteral("textFieldUserName"));
    m_passwordTextField = new QLineEdit(this);
    m_passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    m_passwordTextField->setEchoMode(QLineEdit::Password);
    const ButtonRow buttons = makeButtonRow(QStringLiteral("OK"), QStringLiteral("OKbutton"));
    m_okButton = buttons.confirm;
    m_cancelButton = buttons.cancel;

    auto* entries = new QFormLayout;
    entries->addRow(QStringLiteral("User name:"), m_textFieldUserName);
    entries->addRow(QStringLiteral("Password:"), m_passwordTextField);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(entries);
    layout->addLayout(buttons.layout);
    setMinimumWidth(360);
    m_textFieldUserName->setFocus();

    connect(m_okButton, &QPushButton::clicked, this, &NTLMLoginView::okButtonClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &NTLMLoginView::cancelButtonClicked);
    // Host and port are still empty here, which gives "Log in to [:]"; with "srv" and "80" set,
    // showEvent() makes it "Log in to [srv:80]".
    buildViewTitle();
}

void NTLMLoginView::buildViewTitle()
{
    m_viewTitle = QStringLiteral("Log in to [") + m_host + QStringLiteral(":") + m_port + QStringLiteral("]");
}

void NTLMLoginView::showEvent(QShowEvent* event)
{
    // Host and port are usually set after the sheet was made.
    buildViewTitle();
    setWindowTitle(m_viewTitle);
    SignInDialog::showEvent(event);
}

void NTLMLoginView::okButtonClicked()
{
    // Taken as typed: a password may begin or end with a blank.
    m_userName = m_textFieldUserName->text();
    m_password = m_passwordTextField->text();
    m_action = NTLMAction::LogIn;
    if (m_userName.isEmpty() || m_password.isEmpty())
        return;
    endWindow(Global::ModalResponseOK);
}

void NTLMLoginView::cancelButtonClicked()
{
    endWindow(Global::ModalResponseAbort);
}

// QDialog's own reject() would end the run with 0, so Escape is sent down the path of the Cancel
// button to give the same answer.
void NTLMLoginView::reject()
{
    cancelButtonClicked();
}

void NTLMLoginView::closeModalWindow()
{
    done(static_cast<int>(Global::ModalResponseStop));
}

// Without a modal run there is no exec() waiting for an answer, so the close simply goes on and
// the result stays as it was.
void NTLMLoginView::windowShouldClose()
{
    if (ModalWindow())
        closeModalWindow();
}
