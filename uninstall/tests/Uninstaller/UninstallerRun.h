#pragma once

#include "SuiteForUser.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace HelperTest {

// What one run of the uninstaller showed, as its window driver reported it.
struct WindowRun {
    bool ended = false;
    int exitCode = -1;
    // The window's state at each change, in order.
    QList<QJsonObject> windows;
    // Each alert with the answer given.
    QList<QJsonObject> alerts;
    QString standardError;

    QString lastOutput() const;
    // The progress bar's values, each change once.
    QList<int> progressValues() const;
    QStringList alertTexts() const;
    // Each alert's icon: "information", "warning" ...
    QStringList alertIcons() const;
};

// The installed uninstaller run as the test user, offscreen, against the
// installed helper through the stand-in pkexec. The user's manager is a
// stand-in systemctl that records what it was asked and keeps the watcher's
// unit enabled and running until it is told otherwise, the agent that a
// rollback starts again is a stand-in that only waits, and the user has a
// document of their own in the checkout folder.
class UninstallerRun : public SuiteForUser {
protected:
    void SetUp() override;
    // Ends the agents that a run started again.
    void TearDown() override;

    // Runs the uninstaller with `arguments` to its end; its window driver
    // takes `steps` (see WindowDriver.cpp).
    WindowRun run(const QStringList& arguments, const QJsonArray& steps, const QProcessEnvironment& additions = {});
    // The same in two halves: the start, and the wait for its end with what the window showed.
    std::unique_ptr<CorvaneTest::TestProcess> start(const QStringList& arguments, const QJsonArray& steps,
                                                    const QProcessEnvironment& additions = {});
    static WindowRun runOf(CorvaneTest::TestProcess& process);

    // Where the stand-in systemctl keeps the unit's state, and its marks.
    QString systemctlFolder() const;
    // Where the user's manager listens, as the stand-in systemctl's manager does.
    QString managerSocket() const;
    void makeManagerSocket() const;
    // The window driver where the test user can load it.
    QString windowDriver() const;
    // What the stand-in systemctl was asked, one line a call.
    QStringList systemctlCalls() const;
    // The watcher's unit as the stand-in systemctl keeps it: "active", "enabled", sorted.
    QStringList unitState() const;
    // The unit neither enabled nor running, as before a run.
    void turnTheUnitOff() const;
    // The stand-in systemctl waits in its next stop, once the unit stopped,
    // until released; meanwhile systemctlHeld() says it waits.
    void holdTheUnitsStop() const;
    bool systemctlHeld() const;
    void releaseTheUnitsStop() const;
    QString pkexecRecord() const;
    // What the uninstaller logged, in its private folder.
    QString uninstallerLog() const;

    // The stand-in of a program that runs on in the session, run as `uid`
    // from the program's installed place.
    std::unique_ptr<CorvaneTest::TestProcess> startStandIn(const QString& executable, uid_t uid);
    // The processes that run the installed executable for `uid`.
    QList<qint64> processesOf(const QString& executable, uid_t uid) const;

    // The installed trees, less the uninstaller's own log.
    Tree treesOfTheInstall() const;
    // What the user's desktop holds of the suite: its desktop entries, its
    // MIME package and type, and the defaults that name its entries.
    QStringList desktopTraces() const;

    QString document() const { return homePath("Documents/Corvane/report.docx"); }
    QString agent() const { return systemPath("opt/corvane/bin/corvane-agent"); }
};

}  // namespace HelperTest
