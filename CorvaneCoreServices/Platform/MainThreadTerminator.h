#pragma once

#include "Platform/ApplicationTerminator.h"

#include <functional>
#include <memory>

// Ends a Qt program: on the main thread the program's will-terminate step runs
// once, the process leaves the running-programs registry, and the event loop
// ends with status 0. A request from another thread is handed to the main
// thread. A program may put its end off (to finish work it must not leave
// undone) and end later through finishDeferred(); requests that arrive while
// an end is under way change nothing. Made with std::make_shared, so a queued
// request can find it.
class MainThreadTerminator : public ApplicationTerminator,
                             public std::enable_shared_from_this<MainThreadTerminator> {
public:
    // `mayEndNow`, asked on the main thread at a request, answers false to put the end off.
    explicit MainThreadTerminator(std::function<void()> willTerminate, std::function<bool()> mayEndNow = {});

    void terminate() override;

    // Runs the program's event loop; when termination was asked for before it
    // started, the loop ends once the events queued so far have run. Gives the
    // loop's exit status.
    int exec();
    // Whether the will-terminate step has run. Main thread only.
    bool finished() const;
    // Whether the program is ending: finished, or its end put off. Main thread only.
    bool ending() const;
    // Ends a program whose end was put off; nothing otherwise. Main thread only.
    void finishDeferred();

    // The will-terminate step and the unregistering, without ending the event
    // loop; for a loop that ended on its own. Main thread only; runs once.
    void finish();

private:
    void answerRequest();
    void finishAndExit();

    std::function<void()> m_willTerminate;
    std::function<bool()> m_mayEndNow;
    bool m_finished = false;
    bool m_deferred = false;
};
