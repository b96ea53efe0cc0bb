#pragma once

#include "Platform/UrlSource.h"

#include <QString>
#include <QStringList>

#include <functional>

// What tells the suite's programs apart at start-up; each program's main()
// names its own and hands it to the start-up routine.
struct ProgramDescription {
    QString bundleIdentifier;
    // The name the running-programs registry and the log files show.
    QString bundleName;
    QString applicationName;
    QString versionNumber;
    QString buildNumber;
    // A second start of such a program hands its arguments to the running
    // instance and ends.
    bool runsOncePerUser = false;
};

// The program's own part of its life. The start-up routine calls it on the main thread.
class ProgramDelegate {
public:
    enum class TerminateReply { Now, Later };

    virtual ~ProgramDelegate() = default;

    // The launch's own arguments, before the launch ends: the program takes the
    // ones it must act on before it finishes launching and gives back those to
    // open once it has launched.
    virtual QStringList applicationWillFinishLaunching(const QStringList& launchArguments) { return launchArguments; }
    // The framework is set up; the event loop runs next.
    virtual void applicationDidFinishLaunching() = 0;
    // A URL or a file given to the program: one of its own launch arguments
    // (after the launch), or one that another process handed over.
    virtual void open(const QString& urlOrFile) = 0;
    // The same, knowing where it came from: its own launch arguments and what a
    // second start hands over come from the desktop. A program that answers
    // some requests only when a client sent them directly tells them apart here.
    virtual void openFrom(const QString& urlOrFile, [[maybe_unused]] UrlSource source) { open(urlOrFile); }
    // Asked at a request to end: Later puts the end off until the program calls
    // finishTermination(); requests that come meanwhile change nothing.
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::Now; }
    // The program ends: it was asked to, or its event loop ended.
    virtual void applicationWillTerminate() = 0;
    // A program that runs once per user found its instance running and handed
    // that one its arguments (`handedOver`, none for a plain start); this start
    // ends after the call. The framework and its windows are set up, the event
    // loop never runs.
    virtual void anotherInstanceRuns([[maybe_unused]] const QStringList& handedOver) {}

    // Set by the start-up routine while the event loop runs.
    void setUrlReceptionStop(std::function<void()> stop) { m_stopReceivingUrls = std::move(stop); }
    void setTerminationFinish(std::function<void()> finish) { m_finishTermination = std::move(finish); }

protected:
    // The program takes no more URLs from other processes: the next one sent to
    // it starts a new instance instead. Main thread only; nothing when the
    // program does not listen.
    void stopReceivingUrls() const
    {
        if (m_stopReceivingUrls)
            m_stopReceivingUrls();
    }
    // Ends the program whose end applicationShouldTerminate() put off. Main thread only.
    void finishTermination() const
    {
        if (m_finishTermination)
            m_finishTermination();
    }

private:
    std::function<void()> m_stopReceivingUrls;
    std::function<void()> m_finishTermination;
};
