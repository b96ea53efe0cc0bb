#include "AgentWindowFactory.h"

#include "UploadViewController.h"
#include "ViewController.h"

#include <QApplication>
#include <QWidget>

std::unique_ptr<AgentWindow> AgentWindowFactory::instantiateController(const QString& identifier)
{
    if (identifier == UploadViewController::Identifier)
        return std::make_unique<UploadViewController>();
    if (identifier == ViewController::Identifier)
        return std::make_unique<ViewController>();
    return nullptr;
}

void AgentWindowFactory::activateIgnoringOtherApps()
{
    if (QWidget* window = QApplication::activeWindow()) {
        window->raise();
        window->activateWindow();
    }
}
