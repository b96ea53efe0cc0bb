#include "UI/SignInDialog.h"

#include <QCloseEvent>

SignInDialog::SignInDialog(QWidget* parent) : QDialog(parent) {}

void SignInDialog::endWindow(Global::ModalResponse response)
{
    if (m_modalWindow) {
        done(static_cast<int>(response));
        return;
    }
    // A plain window keeps its answer for whoever asks it afterwards; our own
    // close is not the user's close request.
    setResult(static_cast<int>(response));
    m_closingItself = true;
    close();
    m_closingItself = false;
}

void SignInDialog::closeEvent(QCloseEvent* event)
{
    if (!m_closingItself && isVisible())
        windowShouldClose();
    event->accept();
}
