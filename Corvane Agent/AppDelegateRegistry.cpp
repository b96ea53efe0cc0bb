// The registry of the agent's windows: the two list windows it opens itself,
// the count of open windows that keeps the agent in the Dock, and the rows and
// the upload file the windows hand each other.
#include "AppDelegate.h"

#include "Foundation/XCTestHelper.h"
#include "Session/Global.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

const QString kAppTag = QStringLiteral("MENULET:APP");
const QString kCheckInDocuments = QStringLiteral("NewCheckInDocuments");
const QString kCheckOutDocuments = QStringLiteral("CheckOutDocumentsCacheWindowController");
const QString kUploadDocument = QStringLiteral("UploadDocumentWindowController");
const QString kOpenDocument = QStringLiteral("OpenDocumentWindowController");

}  // namespace

void AppDelegate::showCheckInDocumentsView(StatusMenu* menuController)
{
    if (XCTestHelper::isRunningTests()) {
        CORVANE_LOG(QStringLiteral("Running unit tests. Ignoring CheckinDocumentsDialog"), LogLevel::Info, kAppTag);
        return;
    }
    showKeptWindow(m_checkInDocumentsWindowController, kCheckInDocuments, menuController);
}

void AppDelegate::showCheckOutDocumentsCache()
{
    if (XCTestHelper::isRunningTests()) {
        CORVANE_LOG(QStringLiteral("Running unit tests. Ignoring showCheckOutDocumentsCache"), LogLevel::Info,
                    kAppTag);
        return;
    }
    showKeptWindow(m_checkOutDocumentsWindowController, kCheckOutDocuments, nullptr);
}

void AppDelegate::showUploadDocumentWindow(StatusMenu* menuController)
{
    showKeptWindow(m_uploadDocumentWindowController, kUploadDocument, menuController);
}

void AppDelegate::showOpenDocumentWindow(StatusMenu* menuController)
{
    showKeptWindow(m_openDocumentWindowController, kOpenDocument, menuController);
}

// A window that is kept is only brought forward: it is made, and counted, once
// until its close routine lets it go.
void AppDelegate::showKeptWindow(std::unique_ptr<AgentWindow>& field, const QString& identifier,
                                 StatusMenu* menuController)
{
    if (!field && m_windows) {
        field = m_windows->instantiateController(identifier);
        if (field)
            ++m_openMenuItems;
    }
    if (!field)
        return;
    if (menuController)
        field->setMenuBarController(menuController);
    field->showWindow();
    activateIgnoringOtherApps();
}

void AppDelegate::checkInDocumentsWindowClosed()
{
    releaseLater(m_checkInDocumentsWindowController);
    agentWindowClosed();
}

void AppDelegate::checkOutDocumentsWindowClosed()
{
    releaseLater(m_checkOutDocumentsWindowController);
    agentWindowClosed();
}

void AppDelegate::uploadDocumentWindowClosed()
{
    releaseLater(m_uploadDocumentWindowController);
    agentWindowClosed();
}

void AppDelegate::openDocumentWindowClosed()
{
    releaseLater(m_openDocumentWindowController);
    agentWindowClosed();
}

void AppDelegate::agentWindowClosed()
{
    if (m_openMenuItems >= 1)
        --m_openMenuItems;
    if (m_openMenuItems == 0)
        Global::RemoveFromDock();
}

void AppDelegate::releaseLater(std::unique_ptr<AgentWindow>& field)
{
    // The close routine runs inside the window's own code, which may run a file
    // dialog or an alert that closed the window: the window goes once that
    // code has returned, so no dialog it opened outlives it. A delegate that
    // goes first takes the window along.
    std::shared_ptr<AgentWindow> closing = std::move(field);
    closing->whenNotInUse([queue = QPointer<QObject>(&m_mainQueue), closing] {
        QMetaObject::invokeMethod(queue ? queue.data() : qApp, [closing] {}, Qt::QueuedConnection);
    });
}
