/*
 * Draws one row of the check-in list and passes clicks on its button to the window that owns the
 * list. The row must be filled through fill and given its window through setParentView before a
 * click can do anything. It keeps its own texts and index, which go along with the action.
 */
#include "CorvaneTableCellView.h"

#include "CheckInDocumentsViewController.h"

#include "UI/PlainText.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CorvaneTableCellView::CorvaneTableCellView(QWidget* parent)
    : QWidget(parent)
    , m_imgView(new QLabel(this))
    , m_summaryTextField(new QLabel(this))
    , m_descriptionTextField(new QLabel(this))
    , m_detailsTextField(new QLabel(this))
    , m_actionButton(new QPushButton(this))
{
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    for (QLabel* line : {m_summaryTextField, m_descriptionTextField, m_detailsTextField})
        texts->addWidget(line);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_imgView);
    layout->addLayout(texts, 1);
    layout->addWidget(m_actionButton);
    connect(m_actionButton, &QPushButton::clicked, this, &CorvaneTableCellView::onActionHandler);
}

void CorvaneTableCellView::fill(const CheckInRowTexts& texts, int row)
{
    // Kept for onActionHandler, which hands the same texts and index back to the window.
    m_texts = texts;
    m_tag = row;
    m_imgView->setPixmap(QFileIconProvider().icon(QFileInfo(texts.filePath)).pixmap(32, 32));
    // The file's name and the server's messages: shown as written.
    PlainText::show(*m_summaryTextField, texts.summaryText);
    m_summaryTextField->setToolTip(PlainText::toolTip(texts.summaryText));
    PlainText::show(*m_descriptionTextField, texts.descriptionText);
    m_descriptionTextField->setToolTip(PlainText::toolTip(texts.descriptionText));
    PlainText::show(*m_detailsTextField, texts.detailsText);
    m_detailsTextField->setToolTip(PlainText::toolTip(texts.detailsToolTip));
    m_actionButton->setText(texts.actionButtonTitle);
    // A row without an action has an empty title and shows no button.
    m_actionButton->setVisible(!texts.actionButtonTitle.isEmpty());
}

void CorvaneTableCellView::onActionHandler()
{
    // The QPointer becomes null when the window is destroyed, so a late click is ignored.
    if (!m_parentView)
        return;
    // The window may rebuild its rows, this one included, while the action runs.
    const QString title = m_actionButton->text();
    // This must stay the last statement: the row may be gone when the call returns, so no member
    // may be touched after it.
    m_parentView->rowActions(m_tag, m_texts).onActionHandler(title);
}
