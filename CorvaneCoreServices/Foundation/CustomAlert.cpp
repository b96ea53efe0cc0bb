/*
 * Builds the suite's standard alerts and turns the answers into the values its callers work with.
 * Each function fills an AlertDescription through describe() and passes it to
 * AlertPresenter::presentOnMainThread(), so callers may be on any thread but wait for the user.
 * With no presenter installed the answer is NoResponse, which takes the same path as a closed
 * alert.
 */
#include "Foundation/CustomAlert.h"

#include "Foundation/Constants.h"
#include "Foundation/ExtendString.h"
#include "Foundation/XCTestHelper.h"

namespace {

// Leaves radioOptions empty and defaultButton at 0; callers that need them set them afterwards.
AlertDescription describe(AlertStyle style, const QString& messageText, const QString& informativeText,
                          const QStringList& buttons, bool bringToFront)
{
    AlertDescription alert;
    alert.style = style;
    alert.messageText = messageText;
    alert.informativeText = informativeText;
    alert.buttons = buttons;
    alert.bringToFront = bringToFront;
    return alert;
}

// For the subtitle "Sync" the untranslated result is "Corvane Vell - Sync".
QString titleWithSubtitle(const QString& subTitle)
{
    return subTitle.isEmpty() ? Constants::CorvaneTitle() : Constants::CorvaneTitle() + " - " + subTitle;
}

void showMessage(const QString& msg, const QString& subTitle, AlertStyle alertStyle, const QString& emptyMessage)
{
    // A modal alert would hold up a test run with nobody there to answer it.
    if (XCTestHelper::isRunningTests())
        return;
    AlertPresenter::presentOnMainThread(describe(alertStyle, titleWithSubtitle(subTitle),
                                                 msg.isEmpty() ? emptyMessage : msg,
                                                 {Constants::OKButtonCaption()}, true));
}

}  // namespace

void CorvaneAlert::showErrorMessage(const QString& errorDescription)
{
    if (XCTestHelper::isRunningTests())
        return;
    // The stop is added after trimming: "Upload failed" becomes "Upload failed. Please check your
    // server configuration and try again."
    AlertPresenter::presentOnMainThread(
        describe(AlertStyle::Critical, Constants::CorvaneTitle(),
                 ExtendString::trimmingFullStops(errorDescription) + ". " + Constants::RetryMessage(),
                 {Constants::OKButtonCaption()}, true));
}

void CorvaneAlert::showWarningMessage(const QString& msg, const QString& subTitle, AlertStyle alertStyle)
{
    // The server text is only the substitute for an empty msg.
    showMessage(msg, subTitle, alertStyle, Constants::ServerConnectionError());
}

void CorvaneAlert::showServerConnectionErrorMessage(const QString& msg, const QString& subTitle, AlertStyle alertStyle)
{
    showMessage(msg, subTitle, alertStyle, Constants::ServerConnectionURLFailure());
}

AlertAction CorvaneAlert::showAlert(const QString& informativeText, const QStringList& alertButtons, AlertStyle style,
                                    const QString& messageText, AlertAction defaultAlertAction)
{
    if (XCTestHelper::isRunningTests())
        return defaultAlertAction;
    AlertDescription alert = describe(style, messageText, informativeText, alertButtons, false);
    // The action's raw value serves as the button index, so Return gives the same action as a
    // closed alert.
    alert.defaultButton = rawValue(defaultAlertAction);
    const AlertAnswer answer = AlertPresenter::presentOnMainThread(alert);
    switch (answer.response) {
    case AlertPresenter::FirstButtonResponse:
        return AlertAction::FirstButton;
    case AlertPresenter::SecondButtonResponse:
        return AlertAction::SecondButton;
    // Reached by a third button as well as by NoResponse.
    default:
        return defaultAlertAction;
    }
}

RadioAlertResult CorvaneAlert::showAlertWithRadioButton(const QString& informativeText, const QStringList& alertButtons,
                                                        AlertStyle, const QString& messageText, AlertAction)
{
    AlertDescription alert = describe(AlertStyle::Warning, messageText, informativeText, alertButtons, false);
    alert.radioOptions = {ReplaceExistingFileOption, OpenLocalFileOption};
    const AlertAnswer answer = AlertPresenter::presentOnMainThread(alert);
    switch (answer.response) {
    case AlertPresenter::FirstButtonResponse:
        // The option index counts from 0, so 1 is OpenLocalFileOption. An empty optional is not
        // equal to 1 and counts as the first option.
        return {AlertAction::FirstButton, answer.chosenRadioOption == 1 ? RadioAlertAction::SecondRadioButton
                                                                        : RadioAlertAction::FirstRadioButton};
    case AlertPresenter::SecondButtonResponse:
        return {AlertAction::SecondButton, RadioAlertAction::CancelButton};
    // A closed alert reports SecondButton too, but with FirstRadioButton where a real press gives
    // CancelButton.
    default:
        return {AlertAction::SecondButton, RadioAlertAction::FirstRadioButton};
    }
}

// Returns the raw response: 1000 for Yes, 1001 for No, 1002 for Cancel or Escape, and 0 if no
// alert was shown.
long long CorvaneAlert::showAlert(const QString& fullFileName, const QString& docID, const QString& version)
{
    if (XCTestHelper::isRunningTests())
        return 0;
    const QString question = Constants::NewVersionExistsMessage() + " - '" + fullFileName + " - #" + docID + " v."
                           + version + "'. " + Constants::OpenLatestVersionQuestion();
    // Cancel must stay last, because Escape presses the last button.
    const QStringList buttons = {Constants::YesButtonCaption(), Constants::NoButtonCaption(),
                                 Constants::CancelButtonCaption()};
    return AlertPresenter::presentOnMainThread(
               describe(AlertStyle::Informational, Constants::CorvaneTitle(), question, buttons, true))
        .response;
}
