#pragma once

#include "Engine/EngineResults.h"

#include <QString>

#include <functional>

class CheckInAndCheckOutManager;
class CorvaneRestApiServices;

// Opens the server document the open-document window's picker chose: asks the
// engine for the document's state and, in a fixed order (checked out? by
// whom? a local copy? the latest version? which access?), hands it to the one
// engine step that opens the local copy, checks it out, downloads it
// read-only, or asks the user first. A type the administrator's policy
// excludes opens on no road. Main thread; every call blocks until the server
// has answered.
class OpenDocumentProcedure {
public:
    // What the procedure asks of its window.
    struct Window {
        // The page is no longer followed: an engine step may ask a question.
        std::function<void()> stopWatchingPage;
        // The window goes (not as a cancel).
        std::function<void()> dismiss;
    };

    OpenDocumentProcedure(CorvaneRestApiServices& facade, Window window);

    // False when the check-out query failed (the window then stays on the
    // picker) or the policy excludes the type; else the sign-out's status.
    bool executeAction(const QString& documentID);

private:
    OpenDecisionResult open(CheckInAndCheckOutManager& engine, const QString& documentID,
                            const CheckedOutRecord& checkedOut);
    OpenDecisionResult openNotCheckedOut(CheckInAndCheckOutManager& engine, const QString& documentID,
                                         const CheckedOutRecord& checkedOut);
    // The administrator's extension policy, before any road opens anything.
    static bool isExcludedByPolicy(const CheckedOutRecord& checkedOut);

    CorvaneRestApiServices& m_facade;
    Window m_window;
};
