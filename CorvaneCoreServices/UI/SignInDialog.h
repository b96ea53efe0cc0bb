#pragma once

#include "Session/Global.h"

#include <QDialog>

class QCloseEvent;
class QHBoxLayout;
class QPushButton;

// What the sign-in windows share: their caller either runs them
// application-modal (exec(), with ModalWindow set) or shows them as plain
// windows, and every way a window ends either ends the modal run with its
// response or just closes the window.
class SignInDialog : public QDialog {
    Q_OBJECT
public:
    bool ModalWindow() const { return m_modalWindow; }
    void setModalWindow(bool modal) { m_modalWindow = modal; }

    // Runs the window application-modal and gives its response; the caller
    // goes on only once the closed window has been taken off the screen.
    long long runModally();

protected:
    explicit SignInDialog(QWidget* parent);

    // The window's last row: Cancel, then the default button, at the right.
    struct ButtonRow {
        QHBoxLayout* layout;
        QPushButton* cancel;
        QPushButton* confirm;
    };
    ButtonRow makeButtonRow(const QString& confirmText, const QString& confirmObjectName);

    // Modal: ends the modal run with `response`; plain: closes the window.
    void endWindow(Global::ModalResponse response);
    // The window's own close button, or the desktop asking the window to close.
    virtual void windowShouldClose() = 0;

    void closeEvent(QCloseEvent* event) override;

private:
    bool m_modalWindow = false;
    bool m_closingItself = false;
};
