/*
 * Shows the session's preferences in a window and writes the edits back. Loading brings the
 * credentials and the configuration into Global and then sets the controls from there. The
 * check-in, mail and delete-original controls write to Global at each click, while the server, the
 * update switch and the feed address wait for OK. Cancel only closes the window, so clicks already
 * made stay in the session, though only OK writes them to the configuration file.
 */
#include "PreferencesViewController.h"

#include "AppDelegate.h"
#include "CheckoutFolderClearing.h"
#include "PreferencesSettings.h"

#include "Foundation/AlertPresenter.h"
#include "Platform/Folders.h"
#include "Session/CorvaneConfiguration.h"
#include "Session/Global.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kPrefTag = QStringLiteral("MENULET:PREF");

QGroupBox* groupOf(const QString& title, std::initializer_list<QRadioButton*> radios, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    // The button group makes the radios exclusive within their box, so choosing a mail program
    // does not clear the check-in choice. Adding a radio to the layout also moves it from the
    // window to the box.
    auto* group = new QButtonGroup(box);
    for (QRadioButton* radio : radios) {
        layout->addWidget(radio);
        group->addButton(radio);
    }
    return box;
}

}  // namespace

PreferencesViewController::PreferencesViewController(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_config(std::make_unique<CorvaneConfiguration>()),
      m_serverURLField(new QLineEdit(this)),
      m_buttonOK(new QPushButton(QStringLiteral("OK"), this)),
      m_buttonCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_buttonClear(new QPushButton(QStringLiteral("Clear"), this)),
      m_radioReplaceOriginal(new QRadioButton(QStringLiteral("Replace original"), this)),
      m_radioNewVersion(new QRadioButton(QStringLiteral("New version"), this)),
      m_radioNewDocument(new QRadioButton(QStringLiteral("New document"), this)),
      m_radioDefaultMailClient(new QRadioButton(QStringLiteral("Default mail program"), this)),
      m_radioAppleMailClient(new QRadioButton(QStringLiteral("Apple Mail"), this)),
      m_radioMicrosoftOutlook(new QRadioButton(QStringLiteral("Microsoft Outlook"), this)),
      m_deleteOriginalMessageCheckBox(new QCheckBox(QStringLiteral("Delete original message after filing"), this)),
      m_autoupdateCheckBox(new QCheckBox(QStringLiteral("Check for updates automatically"), this)),
      m_textFieldAutoupdateURL(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Preferences"));
    // The controls must be laid out and connected first, since viewDidLoad already uses the
    // opacity effect made here.
    createControls();
    viewDidLoad();
    // Comes last because viewDidLoad may hide a mail program's radio, and the size hint counts
    // only what is shown.
    setFixedSize(sizeHint());
}

PreferencesViewController::~PreferencesViewController()
{
    // Undoes the KeepInDock of viewDidLoad, but only while OpenMenuItems gives 0; without a
    // delegate the Dock is left as it is.
    const AppDelegate* delegate = AppDelegate::applicationDelegate();
    if (delegate && delegate->OpenMenuItems() == 0)
        Global::RemoveFromDock();
}

QString PreferencesViewController::appleMailApplication()
{
    return Folders::systemPath(QStringLiteral("/System/Applications/Mail.app"));
}

QString PreferencesViewController::outlookApplication()
{
    return Folders::systemPath(QStringLiteral("/Applications/Microsoft Outlook.app"));
}

void PreferencesViewController::createControls()
{
    auto* server = new QFormLayout;
    server->addRow(QStringLiteral("Server:"), m_serverURLField);
    auto* update = new QFormLayout;
    update->addRow(m_autoupdateCheckBox);
    update->addRow(QStringLiteral("Update feed:"), m_textFieldAutoupdateURL);
    auto* clear = new QHBoxLayout;
    clear->addWidget(new QLabel(QStringLiteral("Checkout folder:"), this));
    clear->addWidget(m_buttonClear);
    clear->addStretch();
    // The box only orders the buttons by role as the platform expects. Its accepted and rejected
    // signals are not used; each button is connected on its own below.
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_buttonCancel, QDialogButtonBox::RejectRole);
    buttons->addButton(m_buttonOK, QDialogButtonBox::AcceptRole);
    m_buttonOK->setDefault(true);
    // The button takes ownership of the effect, and enableOK keeps using this pointer. Giving the
    // button another effect would delete this one and leave the pointer dangling.
    m_okOpacity = new QGraphicsOpacityEffect(m_buttonOK);
    m_buttonOK->setGraphicsEffect(m_okOpacity);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(server);
    layout->addWidget(groupOf(QStringLiteral("Check-in"), {m_radioReplaceOriginal, m_radioNewVersion, m_radioNewDocument}, this));
    layout->addWidget(groupOf(QStringLiteral("Send documents with"),
                              {m_radioDefaultMailClient, m_radioAppleMailClient, m_radioMicrosoftOutlook}, this));
    layout->addWidget(m_deleteOriginalMessageCheckBox);
    layout->addLayout(update);
    layout->addLayout(clear);
    layout->addWidget(buttons);

    // textEdited reports typing but not setText, so viewDidLoad has to set the state of OK itself.
    connect(m_serverURLField, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    connect(m_buttonOK, &QPushButton::clicked, this, [this] { OKButtonClicked(); });
    connect(m_buttonCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_buttonClear, &QPushButton::clicked, this, [this] { clearButtonClicked(); });
    // clicked is used rather than toggled because setChecked does not emit it: filling the
    // controls from the session therefore never writes back to the session.
    for (QRadioButton* radio : {m_radioReplaceOriginal, m_radioNewVersion, m_radioNewDocument})
        connect(radio, &QRadioButton::clicked, this, [this] { radioButtonChanged(); });
    for (QRadioButton* radio : {m_radioDefaultMailClient, m_radioAppleMailClient, m_radioMicrosoftOutlook})
        connect(radio, &QRadioButton::clicked, this, [this] { radioMailClientChanged(); });
    connect(m_deleteOriginalMessageCheckBox, &QCheckBox::clicked, this,
            [](bool on) { Global::setDeleteOriginalMessageAfterFiling(on); });
    connect(m_autoupdateCheckBox, &QCheckBox::clicked, this, [this](bool on) { checkForAutoupdateCheckBoxAction(on); });
}

void PreferencesViewController::viewDidLoad()
{
    Global::KeepInDock();
    // Read before the configuration, so that the server and options reloadConfig sets are the ones
    // that stand. The controls below read Global and must come after both.
    Global::GetUserCredentials();
    PreferencesSettings::reloadConfig(*m_config);
    m_serverURLField->setText(PreferencesSettings::serverFieldText());
    enableOK(PreferencesSettings::isAcceptableServer(m_serverURLField->text()));
    m_autoupdateCheckBox->setChecked(PreferencesSettings::autoupdateCheckBoxState());
    m_textFieldAutoupdateURL->setText(Global::getDefaultAutoupdateConfiguration().defaultFeedUrl);
    // The feed address can be edited only while the update switch is on;
    // checkForAutoupdateCheckBoxAction keeps to the same rule at each click.
    m_textFieldAutoupdateURL->setEnabled(m_autoupdateCheckBox->isChecked());
    populateCheckInOptionType();
    m_deleteOriginalMessageCheckBox->setChecked(Global::DeleteOriginalMessageAfterFiling());
    populateDefaultMailClient();
    if (Global::SaveAndSync())
        Global::setSaveAndSync(false);
    // Must follow populateDefaultMailClient, because offerMailClient asks whether the radio is
    // checked. Called earlier, it would hide the session's choice when that program is not
    // installed.
    offerMailClient(m_radioMicrosoftOutlook, outlookApplication());
    offerMailClient(m_radioAppleMailClient, appleMailApplication());
    CORVANE_LOG(m_config->ServerURL() + QStringLiteral(" - ") + m_config->DefaultDocumentClass(), LogLevel::Debug,
                kPrefTag);
    Global::setTypeOfLogin(LoginType::SAML);
}

void PreferencesViewController::populateCheckInOptionType()
{
    // A session without a choice is given NewVersion, which the next OK also writes to the
    // configuration file. IgnoreChanges has no radio of its own: it is shown as "New version" but
    // stays in the session until a check-in radio is clicked.
    switch (Global::CheckInOptionsType()) {
    case CheckInOptions::ReplaceOriginal: m_radioReplaceOriginal->setChecked(true); break;
    case CheckInOptions::NewDocument: m_radioNewDocument->setChecked(true); break;
    case CheckInOptions::None:
        Global::setCheckInOptionsType(CheckInOptions::NewVersion);
        CORVANE_LOG(QStringLiteral("populateCheckInOptionType setting CheckInOptionsType to new version"),
                    LogLevel::Debug, kPrefTag);
        m_radioNewVersion->setChecked(true);
        break;
    case CheckInOptions::NewVersion:
    case CheckInOptions::IgnoreChanges: m_radioNewVersion->setChecked(true); break;
    }
}

void PreferencesViewController::populateDefaultMailClient()
{
    switch (Global::DefaultMailClient()) {
    case MailClient::AppleMail: m_radioAppleMailClient->setChecked(true); break;
    case MailClient::MicrosoftOutlook: m_radioMicrosoftOutlook->setChecked(true); break;
    // None is replaced in the session as well as on screen, and the fall-through then checks the
    // default radio.
    case MailClient::None: Global::setDefaultMailClient(MailClient::DefaultMailClient); [[fallthrough]];
    case MailClient::DefaultMailClient: m_radioDefaultMailClient->setChecked(true); break;
    }
}

// Only the desktop's default mail program is there on every machine; another
// is offered where it is installed, and shown, though it cannot be chosen, while it is the session's choice.
void PreferencesViewController::offerMailClient(QRadioButton* radio, const QString& application)
{
    // With Outlook missing, its radio is shown greyed if it is the session's choice and hidden if
    // it is not. This is settled once, at load, so a greyed radio stays visible after another one
    // is chosen.
    const bool installed = QFileInfo::exists(application);
    radio->setEnabled(installed);
    radio->setVisible(installed || radio->isChecked());
}

void PreferencesViewController::controlTextDidChange()
{
    // The same test that OKButtonClicked applies, so the button is enabled exactly for the texts
    // that would be stored.
    enableOK(PreferencesSettings::isAcceptableServer(m_serverURLField->text()));
}

// A disabled OK is dimmed as well.
void PreferencesViewController::enableOK(bool enabled)
{
    m_buttonOK->setEnabled(enabled);
    m_okOpacity->setOpacity(enabled ? 1.0 : 0.3);
}

void PreferencesViewController::OKButtonClicked()
{
    // Tested again because storeServer is less strict: it would also store a text without a
    // prefix, such as "srv".
    if (!PreferencesSettings::isAcceptableServer(m_serverURLField->text()))
        return;
    PreferencesSettings::storeServer(m_serverURLField->text());
    // The result decides only whether the window closes. With a blank feed address the server and
    // the options are stored all the same, and the window stays open for a correction.
    const bool closes = saveAutoupdateUrl();
    PreferencesSettings::storeConfiguration();
    if (closes)
        close();
}

bool PreferencesViewController::saveAutoupdateUrl()
{
    // The refusal comes before either update setting is written, so the stored switch and feed
    // address stay as they were. With the switch off, a blank address is let through.
    if (m_autoupdateCheckBox->isChecked() && m_textFieldAutoupdateURL->text().isEmpty()) {
        AlertPresenter::presentOnMainThread(
            {AlertStyle::Warning, QStringLiteral("Corvnae Vell for Mac Auto-update"),
             QStringLiteral("Auto-update URL cannot be left blank. Please enter a valid URL or uncheck the auto-update "
                            "checkbox to continue."),
             {QStringLiteral("OK")}, {}, false});
        return false;
    }
    PreferencesSettings::setAutoupdateCheckBoxState(m_autoupdateCheckBox->isChecked());
    Global::updateDefaultAutoupdateUrl(m_textFieldAutoupdateURL->text());
    return true;
}

void PreferencesViewController::clearButtonClicked()
{
    AlertDescription question{AlertStyle::Informational, QStringLiteral("Corvane Vell"),
                              QStringLiteral("Are you sure you want to delete files in download directory?"),
                              {QStringLiteral("Yes"), QStringLiteral("No")}, {}, false};
    // What goes is gone from the checkout folder: only a Yes pressed on purpose clears it.
    question.defaultButton = 1;
    // FirstButtonResponse stands for "Yes", the first in the list. With another response the
    // folder is left alone.
    if (AlertPresenter::presentOnMainThread(question).response != AlertPresenter::FirstButtonResponse)
        return;
    // The folder is cleared first and the result put into words after; an empty summary means
    // there is nothing to tell, and no second alert appears.
    const QString told = CheckoutFolderClearing::summary(CheckoutFolderClearing::clear(Global::getDownloadDirectory()));
    if (!told.isEmpty())
        AlertPresenter::presentOnMainThread(
            {AlertStyle::Informational, QStringLiteral("Corvane Vell"), told, {QStringLiteral("OK")}, {}, false});
}

void PreferencesViewController::radioButtonChanged()
{
    // Reads the radios instead of the sender: when clicked arrives, the group has already
    // unchecked the previous one. Clicking "New version" while it is already checked counts as
    // well, and so replaces an IgnoreChanges in the session.
    if (m_radioReplaceOriginal->isChecked())
        Global::setCheckInOptionsType(CheckInOptions::ReplaceOriginal);
    else if (m_radioNewDocument->isChecked())
        Global::setCheckInOptionsType(CheckInOptions::NewDocument);
    else if (m_radioNewVersion->isChecked())
        Global::setCheckInOptionsType(CheckInOptions::NewVersion);
}

void PreferencesViewController::radioMailClientChanged()
{
    // Changes the session alone; the choice reaches the credentials record and the configuration
    // file through OK.
    if (m_radioDefaultMailClient->isChecked())
        Global::setDefaultMailClient(MailClient::DefaultMailClient);
    else if (m_radioAppleMailClient->isChecked())
        Global::setDefaultMailClient(MailClient::AppleMail);
    else if (m_radioMicrosoftOutlook->isChecked())
        Global::setDefaultMailClient(MailClient::MicrosoftOutlook);
}

void PreferencesViewController::checkForAutoupdateCheckBoxAction(bool on)
{
    // Each click puts the address held in Global back into the field, so a typed address that was
    // not yet stored is dropped, and so is a blank. The switch itself is stored only by
    // saveAutoupdateUrl.
    m_textFieldAutoupdateURL->setEnabled(on);
    m_textFieldAutoupdateURL->setText(Global::getDefaultAutoupdateConfiguration().defaultFeedUrl);
}

void PreferencesViewController::closeEvent(QCloseEvent* event)
{
    // OK, Cancel and the window's own close button all arrive here, which makes closeWindow the
    // one place where the delegate is told.
    QWidget::closeEvent(event);
    closeWindow();
}

void PreferencesViewController::closeWindow()
{
    if (AppDelegate* delegate = AppDelegate::applicationDelegate())
        delegate->agentWindowClosed();
}
