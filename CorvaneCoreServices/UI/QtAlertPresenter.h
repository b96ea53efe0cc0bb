#pragma once

#include "Foundation/AlertPresenter.h"

// Shows the framework's alerts with Qt Widgets: a QMessageBox, or a dialog
// with a group of radio buttons when the alert offers options. Each program
// with windows installs it once its QApplication exists:
//     AlertPresenter::install(std::make_shared<QtAlertPresenter>());
class QtAlertPresenter : public AlertPresenter {
public:
    AlertAnswer present(const AlertDescription& alert) override;

private:
    static AlertAnswer presentMessageBox(const AlertDescription& alert);
    static AlertAnswer presentRadioDialog(const AlertDescription& alert);
};
