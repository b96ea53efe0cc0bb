#pragma once

#include "CheckInRowContent.h"

#include <QPointer>
#include <QWidget>

class CheckInDocumentsViewController;
class QLabel;
class QPushButton;

// One row of the check-in list: the file's icon, its name, its facts and its
// failure, and the button of its action, whose tag is the row's index.
class CorvaneTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit CorvaneTableCellView(QWidget* parent = nullptr);

    // Shows the texts; the button carries the row's index as its tag.
    void fill(const CheckInRowTexts& texts, int row);
    void setParentView(CheckInDocumentsViewController* window) { m_parentView = window; }

    QLabel* imgView() const { return m_imgView; }
    QLabel* summaryTextField() const { return m_summaryTextField; }
    QLabel* descriptionTextField() const { return m_descriptionTextField; }
    QLabel* detailsTextField() const { return m_detailsTextField; }
    QPushButton* actionButton() const { return m_actionButton; }
    int tag() const { return m_tag; }

private:
    void onActionHandler();

    QLabel* m_imgView;
    QLabel* m_summaryTextField;
    QLabel* m_descriptionTextField;
    QLabel* m_detailsTextField;
    QPushButton* m_actionButton;
    int m_tag = 0;
    CheckInRowTexts m_texts;
    QPointer<CheckInDocumentsViewController> m_parentView;
};
