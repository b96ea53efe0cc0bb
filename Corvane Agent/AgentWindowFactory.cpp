#include "AgentWindowFactory.h"

#include "CheckInDocumentsViewController.h"
#include "UploadViewController.h"
#include "ViewController.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

const QString kCheckInDocuments = QStringLiteral("NewCheckInDocuments");

class CheckInDocumentsWindowController : public AgentWindow {
public:
    CheckInDocumentsWindowController() : m_view(new CheckInDocumentsViewController)
    {
        // Widgets may not outlive the application object.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [view = m_view] { delete view.data(); });
    }
    ~CheckInDocumentsWindowController() override { delete m_view.data(); }
    CheckInDocumentsWindowController(const CheckInDocumentsWindowController&) = delete;
    CheckInDocumentsWindowController& operator=(const CheckInDocumentsWindowController&) = delete;

    void showWindow() override
    {
        if (!m_view)
            return;
        m_view->hide();
        m_view->show();
        m_view->raise();
    }
    void setMenuBarController(StatusMenu* menuController) override
    {
        if (m_view)
            m_view->setMenuBarController(menuController);
    }

private:
    QPointer<CheckInDocumentsViewController> m_view;
};

}  // namespace

std::unique_ptr<AgentWindow> AgentWindowFactory::instantiateController(const QString& identifier)
{
    if (identifier == kCheckInDocuments)
        return std::make_unique<CheckInDocumentsWindowController>();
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
