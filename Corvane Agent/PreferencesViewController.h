#pragma once

#include "Foundation/Enumerations.h"

#include <QWidget>

#include <memory>

class CorvaneConfiguration;
class QCheckBox;
class QGraphicsOpacityEffect;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The preferences window: the server, the default check-in option, the mail
// program that sends documents, whether filing an e-mail deletes the original,
// and whether and from which feed the agent looks for updates; its Clear
// button moves what the checkout folder holds to the Trash, but for the
// documents whose edits may not be on the server yet, which it names. The radios
// and the delete-original box change the session at once; only OK stores.
// It counts itself among the agent's open windows while it is open.
class PreferencesViewController : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesViewController(QWidget* parent = nullptr);
    ~PreferencesViewController() override;

    QLineEdit* serverURLField() const { return m_serverURLField; }
    QPushButton* buttonOK() const { return m_buttonOK; }
    QPushButton* buttonCancel() const { return m_buttonCancel; }
    QPushButton* buttonClear() const { return m_buttonClear; }
    QRadioButton* radioReplaceOriginal() const { return m_radioReplaceOriginal; }
    QRadioButton* radioNewVersion() const { return m_radioNewVersion; }
    QRadioButton* radioNewDocument() const { return m_radioNewDocument; }
    QRadioButton* radioDefaultMailClient() const { return m_radioDefaultMailClient; }
    QRadioButton* radioAppleMailClient() const { return m_radioAppleMailClient; }
    QRadioButton* radioMicrosoftOutlook() const { return m_radioMicrosoftOutlook; }
    QCheckBox* deleteOriginalMessageCheckBox() const { return m_deleteOriginalMessageCheckBox; }
    QCheckBox* autoupdateCheckBox() const { return m_autoupdateCheckBox; }
    QLineEdit* textFieldAutoupdateURL() const { return m_textFieldAutoupdateURL; }

    // Where the mail programs other than the desktop's default are looked for;
    // their choice is offered only where one is installed.
    static QString appleMailApplication();
    static QString outlookApplication();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void viewDidLoad();
    void populateCheckInOptionType();
    void populateDefaultMailClient();
    void offerMailClient(QRadioButton* radio, const QString& application);
    void controlTextDidChange();
    void enableOK(bool enabled);
    void OKButtonClicked();
    // False when the feed address is missing while automatic updates are on: the window stays open then.
    bool saveAutoupdateUrl();
    void clearButtonClicked();
    void radioButtonChanged();
    void radioMailClientChanged();
    void checkForAutoupdateCheckBoxAction(bool on);
    void closeWindow();

    std::unique_ptr<CorvaneConfiguration> m_config;
    QLineEdit* m_serverURLField;
    QPushButton* m_buttonOK;
    QGraphicsOpacityEffect* m_okOpacity = nullptr;
    QPushButton* m_buttonCancel;
    QPushButton* m_buttonClear;
    QRadioButton* m_radioReplaceOriginal;
    QRadioButton* m_radioNewVersion;
    QRadioButton* m_radioNewDocument;
    QRadioButton* m_radioDefaultMailClient;
    QRadioButton* m_radioAppleMailClient;
    QRadioButton* m_radioMicrosoftOutlook;
    QCheckBox* m_deleteOriginalMessageCheckBox;
    QCheckBox* m_autoupdateCheckBox;
    QLineEdit* m_textFieldAutoupdateURL;
};
