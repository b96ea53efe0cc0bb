#pragma once

#include "Foundation/AlertPresenter.h"
#include "Foundation/RawValue.h"

#include <QString>
#include <QStringList>

enum class AlertAction : long long { FirstButton = 0, SecondButton = 1 };
template <> struct RawValueTable<AlertAction> {
    using enum AlertAction;
    static constexpr auto entries = std::to_array<IntegerEntry<AlertAction>>({{FirstButton, 0}, {SecondButton, 1}});
};

enum class RadioAlertAction : long long { CancelButton = 0, FirstRadioButton = 1, SecondRadioButton = 2 };
template <> struct RawValueTable<RadioAlertAction> {
    using enum RadioAlertAction;
    static constexpr auto entries = std::to_array<IntegerEntry<RadioAlertAction>>(
        {{CancelButton, 0}, {FirstRadioButton, 1}, {SecondRadioButton, 2}});
};

struct RadioAlertResult {
    AlertAction dialogResponse;
    RadioAlertAction radioButtonResponse;

    bool operator==(const RadioAlertResult&) const = default;
};

// The suite's standard alerts. Each builder describes its alert, has the
// installed presenter run it on the main thread and maps the answer. In a
// unit-test run (the environment holds "UnitTest") every builder but
// showAlertWithRadioButton shows nothing and gives its default.
class CorvaneAlert {
public:
    CorvaneAlert() = delete;

    static constexpr const char* ReplaceExistingFileOption = "Replace existing file";
    static constexpr const char* OpenLocalFileOption = "Open the local file";

    // A critical alert with the error's description and the advice to retry.
    static void showErrorMessage(const QString& errorDescription);
    static void showWarningMessage(const QString& msg, const QString& subTitle, AlertStyle alertStyle);
    static void showServerConnectionErrorMessage(const QString& msg, const QString& subTitle, AlertStyle alertStyle);

    // The first button gives FirstButton, the second SecondButton, any other
    // answer the default. The default action's button is the one Return presses.
    static AlertAction showAlert(const QString& informativeText, const QStringList& alertButtons, AlertStyle style,
                                 const QString& messageText, AlertAction defaultAlertAction);

    // A warning with the choice between replacing the existing file and opening
    // the local one. The style and the default action are not used.
    static RadioAlertResult showAlertWithRadioButton(const QString& informativeText, const QStringList& alertButtons,
                                                     AlertStyle style, const QString& messageText,
                                                     AlertAction defaultAlertAction);

    // Whether to open the latest version: the modal response unchanged (1000
    // Yes, 1001 No, 1002 Cancel), 0 in a unit-test run.
    static long long showAlert(const QString& fullFileName, const QString& docID, const QString& version);
};
