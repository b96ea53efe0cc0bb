/*
 * Checks whether a server replies, drives the web browser through a script and asks the user about
 * opening documents read-only. whyNoReplyFrom does the check: it starts a request on the given
 * session and blocks until the session's callback fills a shared ProbeState or the time is over;
 * isValidURL reduces the reason it returns to a yes or no. The browser methods share one script,
 * whose first argument says what to do. The two read-only questions differ in their text and share
 * askToOpenReadOnly for the answer.
 */
#include "Session/Global.h"

#include "Foundation/AlertPresenter.h"
#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Platform/ScriptRunner.h"
#include "Platform/SessionProtocol.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <condition_variable>
#include <mutex>

namespace {

const QString kTag = QStringLiteral("CRE:GBL");
const QString kScriptTag = QStringLiteral("CRE:NTC");
const QString kBrowserScript = QStringLiteral("WebBrowser.scpt");

// "LIB!1234.2" as the user reads it: "1234.v2"; any other form as it is.
QString shownDocumentID(const QString& documentID)
{
    // Both characters separate: "LIB!1234.2" splits into "LIB", "1234" and "2". "LIB!1234" gives
    // two parts and "LIB!1234.2.1" four, so both are shown unchanged.
    static const QRegularExpression separators(QStringLiteral("[!.]"));
    const QStringList parts = documentID.split(separators);
    return parts.size() == 3 ? parts[1] + ".v" + parts[2] : documentID;
}

// A yes opens the document read-only and keeps it so.
Global::ReadOnlyAnswer askToOpenReadOnly(const QString& question)
{
    // The answer is recognised by the button's position, not its caption, so Yes must stay first
    // in the list.
    const AlertAction answer =
        CorvaneAlert::showAlert(question, {Constants::YesButtonCaption(), Constants::NoButtonCaption()},
                                AlertStyle::Informational, Constants::CorvaneTitle(), AlertAction::FirstButton);
    const bool yes = answer == AlertAction::FirstButton;
    return {yes, yes};
}

// The browser the script drives: the one the environment names, else the
// Chromium family found on the search path, Chromium itself first.
bool browserInstalled()
{
    // A configured browser decides alone: if it cannot be found, the list below is not tried. It
    // may be a bare name on the search path or the path of an executable file, hence the two
    // tests.
    const QString configured = QProcessEnvironment::systemEnvironment().value(QStringLiteral("CORVANE_BROWSER"));
    if (!configured.isEmpty())
        return !QStandardPaths::findExecutable(configured).isEmpty() || QFileInfo(configured).isExecutable();
    for (const char* name : {"chromium", "google-chrome", "google-chrome-stable"}) {
        if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
            return true;
    }
    return false;
}

bool runBrowserScript(const QStringList& arguments)
{
    const ProcessResult result = ScriptRunner::run(kBrowserScript, arguments);
    if (result.succeeded())
        return true;
    CORVANE_LOG(ScriptRunner::failureDescription(kBrowserScript, result), LogLevel::Error, kScriptTag);
    return false;
}

// The probe's outcome, handed from the session's thread to the waiting caller:
// none while it runs, then none inside when the server replied, else why not.
struct ProbeState {
    // Guards `answer`, which the callback writes and the waiting caller reads, possibly on
    // different threads.
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::optional<QString>> answer;
};

}  // namespace

bool Global::openWebBrowser(const QString& url)
{
    // Checked before the script runs, so that the user gets a clear message instead of only a
    // script failure in the log.
    if (!browserInstalled()) {
        CorvaneAlert::showWarningMessage(Constants::GoogleChromeBrowserNotFound(), Constants::CorvaneTitle(),
                                         AlertStyle::Informational);
        return false;
    }
    return runBrowserScript({QStringLiteral("open"), url});
}

void Global::refreshChromeBrowser(const QString& url, const QString& server)
{
    // The outcome is dropped: a reload that fails leaves a log line and does not disturb the user.
    // closeOldADFSTabs does the same.
    runBrowserScript({QStringLiteral("reload"), url, server});
}

void Global::closeOldADFSTabs(const QString& url, const QString& server)
{
    runBrowserScript({QStringLiteral("closeTab"), url, server});
}

bool Global::isValidURL(const QString& serverURL, SessionProtocol& session)
{
    // Any reply makes the address valid, because the status code is not read: a server that
    // answers with 404 or 500 still counts as reachable.
    return !whyNoReplyFrom(serverURL, session);
}

std::optional<QString> Global::whyNoReplyFrom(const QString& serverURL, SessionProtocol& session)
{
    CORVANE_LOG(QStringLiteral("Begin isValidURL"), LogLevel::Info, kTag);
    const QUrl url(serverURL, QUrl::StrictMode);
    // Starts as the reason for a bad address and is replaced only when a request is really made.
    // The scheme is tested apart because "myserver/path" is a valid relative URL and yet names no
    // server to ask.
    std::optional<QString> failure = QStringLiteral("The server address is not a URL.");
    if (!url.isValid() || url.scheme().isEmpty()) {
        CORVANE_LOG(QStringLiteral("**Invalid URL"), LogLevel::Warning, kTag);
    } else {
        // Shared with the callback, which keeps its own reference. If the wait below runs out and
        // this function returns, a late callback still writes to a live object and not to a stack
        // frame that is gone.
        const auto state = std::make_shared<ProbeState>();
        const URLRequest request(url);
        const auto task = session.dataTask(request, [state](std::optional<QByteArray> data,
                                                            std::optional<HTTPURLResponse> response,
                                                            std::optional<URLError> error) {
            // Stays empty when both data and a response arrived; empty means that the server
            // replied.
            std::optional<QString> answer;
            if (error || !data) {
                answer = error ? error->description : QStringLiteral("The server sent no reply.");
                CORVANE_LOG(QStringLiteral("connection error or data is nil") +
                                (error ? error->description : QStringLiteral("nil")),
                            LogLevel::Warning, kTag);
            } else if (!response) {
                answer = QStringLiteral("The server sent no reply.");
                CORVANE_LOG(QStringLiteral("respons is nil"), LogLevel::Warning, kTag);
            }
            const std::lock_guard lock(state->mutex);
            // emplace fills the outer optional even when `answer` is empty, which is the good
            // case. The waiting side tests only the outer one, so without this a successful reply
            // would look like a probe still running.
            state->answer.emplace(answer);
            state->done.notify_all();
        });
        task->resume();
        // Locked only after resume(): a session that calls back from within resume() on this
        // thread could not take the mutex otherwise. An answer that came before the wait is not
        // missed, as wait_for tests the condition first.
        std::unique_lock lock(state->mutex);
        // The request's own time-out ends it; the margin only guards against a
        // session that never calls back.
        const bool answered = state->done.wait_for(lock, request.timeoutInterval + std::chrono::seconds(5),
                                                   [&] { return state->answer.has_value(); });
        // Read while the lock is still held. With a request time-out of 60 seconds the wait ends
        // after about 65 at the latest. The inner optional is passed on as it is: empty for a
        // reply, else the reason.
        failure = answered ? *state->answer : QStringLiteral("The server did not reply in time.");
    }
    CORVANE_LOG(QStringLiteral("End isValidURL"), LogLevel::Info, kTag);
    return failure;
}

void Global::showWarningMessage()
{
    AlertDescription alert;
    alert.style = AlertStyle::Critical;
    alert.messageText = Constants::CorvaneTitle();
    // Names the session's current server, so the message suits a failed check of that one, not of
    // an address the user is only trying out.
    alert.informativeText = QStringLiteral("Could not connect to '") + ServerURL() +
                            QStringLiteral("' server. Please check your server settings and try again");
    alert.buttons = {QStringLiteral("OK")};
    alert.bringToFront = true;
    AlertPresenter::presentOnMainThread(alert);
}

Global::ReadOnlyAnswer Global::showReadOnlyAlert(const QString& documentID, const QString& fullFileName,
                                                 const QString& InUseBy, const QString& InUseByDescription)
{
    Q_UNUSED(InUseBy);
    Q_UNUSED(InUseByDescription);
    // Takes the same arguments as isReadOnly, but here the user's own rights are the cause, so no
    // holder is named. "LIB!1234.2" with Plan.docx is shown as "Plan.docx (1234.v2)".
    return askToOpenReadOnly(QString::fromUtf8("User has read-only permission to \u201C") + fullFileName + " (" +
                             shownDocumentID(documentID) +
                             QString::fromUtf8(")\u201D. Would you like to open it as read-only?"));
}

Global::ReadOnlyAnswer Global::isReadOnly(const QString& documentID, const QString& fullFileName,
                                          const QString& InUseBy, const QString& InUseByDescription)
{
    return askToOpenReadOnly(QString::fromUtf8("Document \u201C") + fullFileName + " (" + shownDocumentID(documentID) +
                             QString::fromUtf8(")\u201D has been checked out by ") + InUseBy + " (" +
                             InUseByDescription + "). Would you like to open it as read-only?");
}
