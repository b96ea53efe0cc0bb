#pragma once

#include "Foundation/Constants.h"
#include "Foundation/Enumerations.h"

#include <QDialog>

class QIcon;
class QLabel;
class QPushButton;
class QRadioButton;

// The small dialog that asks what to do with the local changes of a check-in
// that failed for good: discard them, or save them as a new version or as a
// new document, the saving choices as the error-code map allows. Run modally,
// OK ends it with 1 and every other way with -1000; it only collects the choice.
class ConflictOptionsViewController : public QDialog {
    Q_OBJECT
public:
    static constexpr int OKResponse = 1;
    static constexpr int StopResponse = -1000;

    explicit ConflictOptionsViewController(QWidget* parent = nullptr);

    bool ModalWindow() const { return m_modalWindow; }
    void setModalWindow(bool modal) { m_modalWindow = modal; }
    void setDocumentInfo(const QIcon& img, const QString& docName, const QString& docDetails,
                         Constants::ResolveConflictOption resolutionOption);
    CheckInOptions getCheckInOption() const { return m_option; }

    QRadioButton* radioButtonDiscardChanges() const { return m_discardChanges; }
    QRadioButton* radioButtonNewVersion() const { return m_newVersion; }
    QRadioButton* radioButtonNewDocument() const { return m_newDocument; }
    QLabel* documentName() const { return m_documentName; }
    QLabel* documentInfo() const { return m_documentInfo; }
    QPushButton* okButton() const { return m_okButton; }

    // Escape and Cancel.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onOptionHandler();
    void onOKHandler();
    void closeModalWindow();

    QLabel* m_docTypeImage;
    QLabel* m_documentName;
    QLabel* m_documentInfo;
    QRadioButton* m_discardChanges;
    QRadioButton* m_newVersion;
    QRadioButton* m_newDocument;
    QPushButton* m_okButton;
    CheckInOptions m_option = CheckInOptions::None;
    bool m_modalWindow = false;
};
