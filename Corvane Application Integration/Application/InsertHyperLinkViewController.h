#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Insert Corvane Hyperlink": shows the link that goes into the calling
// application's document and lets the user edit the text it shows. Run
// modally: OKResponse once the user confirms, StopResponse when the user
// cancels, closes the window or presses Escape.
class InsertHyperLinkViewController : public QDialog {
    Q_OBJECT
public:
    static constexpr int OKResponse = 1;
    static constexpr int StopResponse = -1000;

    explicit InsertHyperLinkViewController(QWidget* parent = nullptr);

    QString CVL() const { return _cvlEntry; }
    void setCVL(const QString& link) { _cvlEntry = link; }
    // After OK: what the user left in the display field, trimmed.
    QString DisplayText() const { return _displayText; }
    void setDisplayText(const QString& text) { _displayText = text; }

    QLineEdit* addressTextField() const { return m_addressTextField; }
    QLineEdit* displayTextField() const { return m_displayTextField; }
    QPushButton* okButton() const { return m_okButton; }

    void buttonOKHandler();
    // Every way out but OK: the Cancel button, the window's close button, Escape.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void viewWillAppear();
    void closeModalWindow();

    QLineEdit* m_addressTextField = nullptr;
    QLineEdit* m_displayTextField = nullptr;
    QPushButton* m_okButton = nullptr;
    QString _cvlEntry;
    QString _displayText;
};
