/*
 * Gives the sign-in windows one way to run, end and close. runModally() blocks in exec() until the
 * run is ended, for instance by endWindow(); a window that is not modal is closed instead and
 * keeps its answer. m_closingItself lets closeEvent() tell that close from a request to close,
 * which goes to windowShouldClose().
 */
#include "UI/SignInDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPushButton>

SignInDialog::SignInDialog(QWidget* parent) : QDialog(parent) {}

long long SignInDialog::runModally()
{
    setModalWindow(true);
    const int response = exec();
    close();
    // Works off what is pending, such as the window's disappearance, before the caller goes on;
    // user input stays queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return response;
}

// The buttons belong to this dialog, but the returned layout has no parent until the caller adds
// it to one.
SignInDialog::ButtonRow SignInDialog::makeButtonRow(const QString& confirmText, const QString& confirmObjectName)
{
    auto* confirm = new QPushButton(confirmText, this);
    confirm->setObjectName(confirmObjectName);
    confirm->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* layout = new QHBoxLayout;
    layout->addStretch();
    layout->addWidget(cancel);
    layout->addWidget(confirm);
    return {layout, cancel, confirm};
}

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
    // A window already hidden, as after the run in runModally(), must not take the close() that
    // follows for a request by the user.
    if (!m_closingItself && isVisible())
        windowShouldClose();
    event->accept();
}
