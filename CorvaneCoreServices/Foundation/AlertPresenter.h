#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

enum class AlertStyle { Warning, Informational, Critical };

// Everything an alert shows. Buttons appear in list order; the first answers
// FirstButtonResponse, the next one more, and so on. Radio options, when there
// are any, form one exclusive group with the first option switched on.
//
// Return presses the default button, so a question that would destroy
// something names its safe answer as the default. Escape, and closing the
// alert, cancel it: an alert without options presses its last button (every
// alert of the suite puts its cancelling answer last), one with options
// answers NoResponse.
struct AlertDescription {
    AlertStyle style = AlertStyle::Warning;
    QString messageText;
    QString informativeText;
    QStringList buttons;
    QStringList radioOptions;
    // Raise the application ahead of the others before the alert runs.
    bool bringToFront = false;
    // The index of the default button; an index outside the buttons names the first.
    qsizetype defaultButton = 0;

    bool operator==(const AlertDescription&) const = default;
};

// The user's answer: the response of the button pressed (NoResponse when the
// alert was closed another way) and, for an alert with radio options, the
// option switched on at that moment.
struct AlertAnswer {
    static constexpr long long NoResponse = 0;
    long long response = NoResponse;
    std::optional<qsizetype> chosenRadioOption;
};

// Shows alerts for the framework. Each program with a user interface installs
// one at start-up; without one no alert is shown and every builder answers as
// if the alert had been closed.
class AlertPresenter {
public:
    static constexpr long long FirstButtonResponse = 1000;
    static constexpr long long SecondButtonResponse = 1001;
    static constexpr long long ThirdButtonResponse = 1002;

    virtual ~AlertPresenter() = default;

    // Runs the alert application-modal and returns once the user has answered.
    // Called on the main thread only.
    virtual AlertAnswer present(const AlertDescription& alert) = 0;

    static void install(std::shared_ptr<AlertPresenter> presenter);
    static std::shared_ptr<AlertPresenter> installed();

    // Presents through the installed presenter on the main thread: a call from
    // another thread hands the alert over and waits for the answer.
    static AlertAnswer presentOnMainThread(const AlertDescription& alert);
};
