#pragma once

#include "DocumentHolding.h"
#include "FileInfo.h"

#include "AutomationSwitches/Automation.h"
#include "Platform/FileIdentity.h"
#include "Platform/ProcessEndWatch.h"
#include "Platform/Workspace.h"
#include "Session/ApiHelper.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>

class AppDelegate;

// Opens one tracked document in the application the desktop sets for its
// type, follows the end of the process it was given, and enters the document
// into the watcher's open-documents list. When the document cannot be opened,
// the check-out is given back and the user is told. Main thread only.
class ApplicationController : public QObject {
    Q_OBJECT
public:
    explicit ApplicationController(AppDelegate& delegate);
    ~ApplicationController() override;

    // True when the document was opened and entered into the list.
    bool addOpenDocumentHandler(const QString& filePath, const QString& docID);

    const std::optional<Workspace::Process>& runningApp() const { return m_runningApp; }
    const std::optional<QString>& openDocumentPath() const { return m_openDocumentPath; }
    const std::optional<QString>& documentID() const { return m_documentID; }
    ApiHelper& helper() { return m_helper; }

private:
    bool open(const QString& filePath, const QString& docID);
    void enterDocument(const QString& filePath, const QString& docID);
    // The launch has given the document's application its process.
    void finishedLaunching();
    FileInfo openRecord() const;
    bool undoAndNotify(const QString& filePath, const QString& docID);
    void undoCheckOut(const QString& filePath, const QString& docID);
    void watchApplication(const Workspace::Process& process);
    void applicationTerminated();
    // Within the launcher's life: looks for the process its program handed the document to, until a process
    // that shows the document is found or that life has passed; what took it is followed, and where nothing
    // did, the launched process closed it.
    void lookForTaker();
    // False where a later open of the document follows a process of its own.
    bool follow(qint64 taker);
    // The close can be learnt only from the end of a program that shows nothing of the document: the row
    // waits as a pending check-in the user can send, and the user is told.
    void tellClosedAtProgramEnd();
    // A file the editor keeps beside the document was made and removed again since the open, and none stands
    // there now: the editor that kept it closed the document.
    bool sideFileLetGo();
    // The launched process ended after it had the document for longer than a launcher, or had it alone.
    void ended(bool closedIt);
    bool documentChanged() const;

    AppDelegate& m_delegate;
    std::optional<Workspace::Process> m_runningApp;
    std::optional<QString> m_openDocumentPath;
    std::optional<QString> m_documentID;
    // Why the desktop could not open the document, for the user's notice.
    QString m_openFailure;
    // The program the document's application runs, and its name as the desktop shows it.
    QString m_program;
    QString m_programName;
    ApiHelper m_helper;
    Automation m_automation;
    ProcessEndWatch m_applicationEnd;
    QElapsedTimer m_sinceLaunch;
    // The process the desktop started for the document; `m_runningApp` is the one followed now.
    qint64 m_launched = 0;
    // The document as it was handed to the application.
    std::optional<FileIdentity> m_openedFile;
    // The newest events of the files beside the document before it was handed over (sideFileEvents).
    QStringList m_sideFileEventsAtOpen;
};
