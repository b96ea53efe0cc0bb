/*
 * Makes the agent's windows by identifier and brings the active one forward. The two list windows
 * are wrapped by a template that gives them the AgentWindow interface, while the other two
 * controllers implement it themselves. A wrapped widget is deleted by its wrapper or at
 * application quit, and a QPointer on each path keeps the later one from deleting it again.
 */
#include "AgentWindowFactory.h"

#include "CheckInDocumentsViewController.h"
#include "CheckOutDocumentsViewController.h"
#include "UploadViewController.h"
#include "ViewController.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

const QString kCheckInDocuments = QStringLiteral("NewCheckInDocuments");

// A window the registry keeps, of a widget that goes with it.
template <typename View>
class WidgetWindowController : public AgentWindow {
public:
    // The lambda copies the QPointer rather than capturing this, so it may run after the wrapper
    // has gone: the pointer is null by then and the delete does nothing.
    WidgetWindowController() : m_view(new View)
    {
        // Widgets may not outlive the application object.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [view = m_view] { delete view.data(); });
    }
    ~WidgetWindowController() override { delete m_view.data(); }
    WidgetWindowController(const WidgetWindowController&) = delete;
    WidgetWindowController& operator=(const WidgetWindowController&) = delete;

    void showWindow() override
    {
        // The registry may still hold this wrapper after the quit handler has deleted the widget.
        if (!m_view)
            return;
        m_view->hide();
        m_view->show();
        m_view->raise();
    }
    void setMenuBarController(StatusMenu* menuController) override
    {
        // Decided at compile time: for a View without setMenuBarController the body is empty, so a
        // new list window need not declare it.
        if constexpr (requires(View& view) { view.setMenuBarController(menuController); }) {
            if (m_view)
                m_view->setMenuBarController(menuController);
        }
    }

private:
    QPointer<View> m_view;
};

}  // namespace

std::unique_ptr<AgentWindow> AgentWindowFactory::instantiateController(const QString& identifier)
{
    if (identifier == kCheckInDocuments)
        return std::make_unique<WidgetWindowController<CheckInDocumentsViewController>>();
    if (identifier == CheckOutDocumentsViewController::Identifier)
        return std::make_unique<WidgetWindowController<CheckOutDocumentsViewController>>();
    if (identifier == UploadViewController::Identifier)
        return std::make_unique<UploadViewController>();
    if (identifier == ViewController::Identifier)
        return std::make_unique<ViewController>();
    return nullptr;
}

void AgentWindowFactory::activateIgnoringOtherApps()
{
    // Null when no window of this application is active; nothing is raised then.
    if (QWidget* window = QApplication::activeWindow()) {
        window->raise();
        window->activateWindow();
    }
}
