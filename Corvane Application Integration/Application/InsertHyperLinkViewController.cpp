/*
 * A small modal form that carries a link and its display text in and the edited text out. The
 * caller sets both before showing it; they reach the fields at each show, and the result code
 * tells whether DisplayText() holds the user's edit.
 */
#include "Application/InsertHyperLinkViewController.h"

#include "Session/Global.h"
#include "UI/PlainText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

InsertHyperLinkViewController::InsertHyperLinkViewController(QWidget* parent)
    : QDialog(parent)
    , m_addressTextField(new QLineEdit(this))
    , m_displayTextField(new QLineEdit(this))
{
    // The link is the server's: it is shown, not edited.
    m_addressTextField->setEnabled(false);
    auto* fields = new QFormLayout;
    fields->addRow(tr("Address:"), m_addressTextField);
    fields->addRow(tr("Text to display:"), m_displayTextField);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &InsertHyperLinkViewController::buttonOKHandler);
    connect(buttons, &QDialogButtonBox::rejected, this, &InsertHyperLinkViewController::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    setMinimumWidth(480);
    setModal(true);
}

// The fields are filled before the base class handles the event. A value set while the dialog is
// on screen appears only at the next show.
void InsertHyperLinkViewController::showEvent(QShowEvent* event)
{
    viewWillAppear();
    QDialog::showEvent(event);
}

void InsertHyperLinkViewController::viewWillAppear()
{
    setWindowTitle(QStringLiteral("Insert Corvane Hyperlink"));
    m_addressTextField->setText(_cvlEntry);
    m_addressTextField->setToolTip(PlainText::toolTip(_cvlEntry));
    m_displayTextField->setText(_displayText);
    m_displayTextField->setToolTip(PlainText::toolTip(_displayText));
    // Typing replaces the proposed text.
    m_displayTextField->selectAll();
    m_displayTextField->setFocus();
}

void InsertHyperLinkViewController::buttonOKHandler()
{
    // Stored before done(), so the text is ready when the modal call returns. Spaces alone give an
    // empty text; on cancel the proposed text stays as it was.
    _displayText = m_displayTextField->text().trimmed();
    done(OKResponse);
}

// QDialog sends Escape and the close button here too, so they end with StopResponse instead of
// QDialog's own 0.
void InsertHyperLinkViewController::reject()
{
    closeModalWindow();
}

void InsertHyperLinkViewController::closeModalWindow()
{
    CORVANE_LOG(QStringLiteral("***CloseModalWindow"), LogLevel::Info, "LM");
    done(StopResponse);
}
