/*
 * Lets the user pick one of three ways out of a failed check-in and keeps the pick in m_option,
 * which the caller reads through getCheckInOption. The constructor builds the widgets and
 * preselects a new document; setDocumentInfo then fills in the document and narrows the choices,
 * so it belongs before showing the dialog. Clicks on the radio buttons update m_option, and OK or
 * Cancel only ends or hides the dialog.
 */
#include "ConflictOptionsViewController.h"

#include "UI/PlainText.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// With a limit of n, a name of n characters stays whole, while one of n + 1 is cut to n and gains
// three dots.
QString shortName(const QString& name)
{
    constexpr int limit = Constants::resolveConflictFileNameLimit;
    return name.size() > limit ? name.left(limit) + QStringLiteral("...") : name;
}

}  // namespace

ConflictOptionsViewController::ConflictOptionsViewController(QWidget* parent)
    : QDialog(parent)
    , m_docTypeImage(new QLabel(this))
    , m_documentName(new QLabel(this))
    , m_documentInfo(new QLabel(this))
    , m_discardChanges(new QRadioButton(tr("Discard changes"), this))
    , m_newVersion(new QRadioButton(tr("Save as new version"), this))
    , m_newDocument(new QRadioButton(tr("Save as new document"), this))
    , m_okButton(new QPushButton(Constants::OKButtonCaption(), this))
{
    setWindowTitle(Constants::CorvaneTitle());
    auto* group = new QButtonGroup(this);
    for (QRadioButton* radio : {m_discardChanges, m_newVersion, m_newDocument}) {
        group->addButton(radio);
        // The signal is clicked, which only the user's action raises; setChecked in code does not
        // reach onOptionHandler.
        connect(radio, &QRadioButton::clicked, this, &ConflictOptionsViewController::onOptionHandler);
    }
    auto* cancelButton = new QPushButton(Constants::CancelButtonCaption(), this);
    connect(m_okButton, &QPushButton::clicked, this, &ConflictOptionsViewController::onOKHandler);
    connect(cancelButton, &QPushButton::clicked, this, &ConflictOptionsViewController::closeModalWindow);

    auto* document = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(m_documentName);
    texts->addWidget(m_documentInfo);
    document->addWidget(m_docTypeImage);
    document->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(document);
    for (QRadioButton* radio : {m_discardChanges, m_newVersion, m_newDocument})
        layout->addWidget(radio);
    layout->addLayout(buttons);
    m_okButton->setDefault(true);

    // Since setChecked raises no clicked signal, m_option has to be set by hand to match the
    // button.
    m_newDocument->setChecked(true);
    m_option = CheckInOptions::NewDocument;
}

void ConflictOptionsViewController::setDocumentInfo(const QIcon& img, const QString& docName,
                                                    const QString& docDetails,
                                                    Constants::ResolveConflictOption resolutionOption)
{
    using Option = Constants::ResolveConflictOption;
    m_docTypeImage->setPixmap(img.pixmap(32, 32));
    // The label gets the shortened name, the tool tip the full one.
    PlainText::show(*m_documentName, shortName(docName));
    m_documentName->setToolTip(PlainText::toolTip(docName));
    PlainText::show(*m_documentInfo, docDetails);
    m_documentInfo->setToolTip(PlainText::toolTip(docDetails));
    // Each saving choice is switched off only when the map names the other one: NewVersion
    // disables "Save as new document". Discarding stays available in every case.
    m_newDocument->setEnabled(resolutionOption != Option::NewVersion);
    m_newVersion->setEnabled(resolutionOption != Option::NewDocument);
    // The choice switched on at the start must be one the user may take.
    if (resolutionOption == Option::NewVersion) {
        // The preselected new document has just been disabled, so both the button and m_option
        // move to the new version.
        m_newVersion->setChecked(true);
        m_option = CheckInOptions::NewVersion;
    }
}

void ConflictOptionsViewController::onOptionHandler()
{
    // The buttons exclude one another, so at most one of these tests holds.
    if (m_newDocument->isChecked())
        m_option = CheckInOptions::NewDocument;
    if (m_newVersion->isChecked())
        m_option = CheckInOptions::NewVersion;
    if (m_discardChanges->isChecked())
        m_option = CheckInOptions::IgnoreChanges;
}

void ConflictOptionsViewController::onOKHandler()
{
    // Only a dialog marked through setModalWindow reports a result code. Otherwise it is just
    // hidden, and the choice remains readable.
    if (m_modalWindow)
        done(OKResponse);
    else
        hide();
}

void ConflictOptionsViewController::closeModalWindow()
{
    // The code -1000 is neither Accepted nor Rejected, so QDialog emits finished but not rejected.
    if (m_modalWindow)
        done(StopResponse);
    else
        hide();
}

void ConflictOptionsViewController::reject()
{
    // Replaces QDialog's own reject, which would end the dialog with 0 instead of -1000.
    closeModalWindow();
}

void ConflictOptionsViewController::closeEvent(QCloseEvent* event)
{
    // Closing the window from its frame takes the same way as Cancel.
    closeModalWindow();
    event->accept();
}
