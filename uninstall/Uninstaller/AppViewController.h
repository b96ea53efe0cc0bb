#pragma once

#include "Foundation/AlertPresenter.h"
#include "HelperConnection.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AdminAuthorizer;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

// The uninstaller's one window and what it does: it starts the privileged
// helper, has it run the removal tasks one after another, showing a line per
// task and the progress, and rolls back what ran when the user cancels or a
// task did not succeed. The helper does the work that needs root; the window
// does, as the user, what belongs to the user's session: the programs and
// units of the suite that run there, and the desktop's records of the install.
class AppViewController : public QWidget {
    Q_OBJECT
public:
    explicit AppViewController(std::shared_ptr<AdminAuthorizer> authorizer);
    ~AppViewController() override;

    // How the window asks the application to end: through its termination protocol.
    void setTerminationRequest(std::function<void()> request) { m_terminationRequest = std::move(request); }

    // The quit question. True when the program may close or quit.
    bool quitCalled();
    // Tells the helper to clean up and end; called as the program ends.
    void quitXPCandInvalidate();

    // The helper's part of the start-up: it is started with the administrator's
    // authorization and checked; the run follows once it answered.
    void startHelper();

    // Whether a run or its rollback is under way: the program must not end
    // before it is settled, or it would leave the suite half removed.
    bool runsOrRollsBack() const;
    // The program asks for its own end (not the user).
    bool endsByItself() const { return m_endsByItself; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class AppDelegate;

    // What a task's reply said, with what the window did for it as the user.
    struct TaskOutcome {
        qint64 number = 0;
        bool status = false;
        QString description;
        QString message;
    };

    bool windowShouldClose();
    void terminateApplication();
    // The program ends by itself, through the termination protocol.
    void endProgram();

    // The helper.
    HelperConnection* prepareXPC();
    void installHelperDaemon(const QString& reason);
    bool checkIfHelperDaemonExists();
    void checkHelperVersionAndUpdateIfNecessary();
    void helperVersionAnswered(const QString& bundleVersion, const QString& installed);
    QString installedHelper() const;
    void helperFailed(const QString& error);
    void helperInvalidated();
    void refuseToStart(const QString& cause);

    // The run and the rollback.
    void callHelperWithoutAuthorization();
    // Once the session's state is in the run's record: the session's units stop, and the tasks follow.
    void stopTheSessionAndRun();
    void getpath();
    void findUnfinishedRun();
    // An earlier run of this user that was cut short: complete it or put it back.
    void settleUnfinishedRun(qint64 tasks, const QJsonObject& state);
    // The helper of an earlier run still works on it: nothing is started.
    void refuseWhileAnEarlierRemovalWorks();
    // The session's state before the run (SessionState.h), kept in the run's
    // record before anything is stopped and read back from there.
    QJsonObject sessionBeforeTheRun() const;
    void keepSessionState(HelperConnection* helper, const QJsonObject& state);
    void takeSessionState(const QJsonObject& state);
    bool goOnDespiteUnsentEdits();
    void helperEndedDuringTheRun();
    // What stays of the suite's for the user after a completed removal.
    void removeWhatTheUserKeeps();
    void EndRunTasks();
    void RunTasks(qint64 taskNumber);
    void taskDone(const TaskOutcome& outcome);
    static QString shownLine(const TaskOutcome& outcome);
    void finishRun();
    void startRollBack();
    void rollBack();
    void RollBackTasks(qint64 taskNumber);
    void revertDone(const TaskOutcome& outcome);
    struct Unloaded {
        bool status = true;
        QString message;
    };
    Unloaded unloadPath(bool rollBack);
    void runScript();
    void appendOutput(const QString& text);
    QString rollbackSummary() const;
    void showAlert(const QString& informativeText, AlertStyle style = AlertStyle::Warning);

    std::shared_ptr<AdminAuthorizer> m_authorizer;
    std::function<void()> m_terminationRequest;

    QPushButton* runButton = nullptr;
    QProgressBar* progressIndicator = nullptr;
    QLabel* UpdateLabel = nullptr;
    QTextEdit* outputField = nullptr;
    std::unique_ptr<HelperConnection> connection;
    qint64 totalNumberOfTasks = 0;
    qint64 totalNumberOfTasksForRollBack = 0;
    qint64 currentRunningTaskNumber = 0;
    bool isRollBackRunning = false;
    bool holdForWindowCloseAction = false;
    bool isSilentMode = false;
    bool userIntiatedQuit = true;

    // The helper answered the version check with this uninstaller's version.
    bool m_helperConfirmed = false;
    bool m_authorizationRefused = false;
    // Why the helper could not be started, as its start said.
    QString m_helperStartError;
    // A request of the run's chain waits for its reply.
    bool m_runRequestPending = false;
    bool m_ending = false;
    // The install's desktop entries, read before the run takes their record
    // (by a run taken over, before the first run took it).
    QStringList m_registeredEntries;
    QList<TaskOutcome> m_failedTasks;
    QList<TaskOutcome> m_unrestoredTasks;
    QList<TaskOutcome> m_restoredTasks;
    bool m_settled = false;
    // Every task of the removal succeeded.
    bool m_suiteRemoved = false;
    bool m_endsByItself = false;
    // How the user's session was before the run: none for a run that an
    // earlier one began, whose session state is not known.
    std::optional<bool> m_agentWasRunning;
    struct UnitState {
        bool enabled = false;
        bool active = false;
    };
    QMap<QString, UnitState> m_units;
};
