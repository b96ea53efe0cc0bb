#include "OpenDocumentProcedure.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Foundation/DebugDescription.h"
#include "Foundation/XCTestHelper.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Rest/RestReplyShape.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

namespace {

const QString kTag = QStringLiteral("MENULET:VIEW");
const QString kOpenAction = QStringLiteral("Checkout");
const QString kPolicyMessage = QStringLiteral("As per admin policies, you cannot access this type of documents.");

void log(const QString& line, LogLevel level = LogLevel::Info,
         std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(line, level, kTag, where);
}

// The result type by its case name, as the closing log line writes it.
QString caseName(ResultType type)
{
    switch (type) {
    case ResultType::Error:
        return QStringLiteral("Error");
    case ResultType::APIError:
        return QStringLiteral("APIError");
    case ResultType::Return:
        return QStringLiteral("Return");
    case ResultType::Success:
        return QStringLiteral("Success");
    case ResultType::None:
        break;
    }
    return QStringLiteral("None");
}

}  // namespace

OpenDocumentProcedure::OpenDocumentProcedure(CorvaneRestApiServices& facade, Window window)
    : m_facade(facade)
    , m_window(std::move(window))
{
}

bool OpenDocumentProcedure::executeAction(const QString& documentID)
{
    CheckInAndCheckOutManager engine;
    const CheckedOutRecord checkedOut = engine.checkIfDocumentIsAlreadyCheckedOut(documentID, kOpenAction);
    if (checkedOut.state != ApiReturnState::Success)
        return false;
    // Every road below opens the document in some form, so the policy is
    // asked once, before any of them.
    if (isExcludedByPolicy(checkedOut)) {
        ApiHelper().showDetailedNotificationAlert(false, QStringLiteral("Open document"), kPolicyMessage);
        log(QStringLiteral("**Warning - file extension appears under blacklisted ones."), LogLevel::Debug);
        m_window.dismiss();
        return false;
    }
    // Each road may ask the user; the page's later addresses are no replies.
    m_window.stopWatchingPage();
    const OpenDecisionResult result = open(engine, documentID, checkedOut);
    log(QStringLiteral("Checkout status: ") + debugDescription(result.status) + QStringLiteral(", message :") +
        result.message + QStringLiteral(" resultType: ") + caseName(result.type));
    bool signedOut = false;
    if (!XCTestHelper::isRunningTests())
        signedOut = m_facade.LogOut(false).status;
    m_window.dismiss();
    return signedOut;
}

OpenDecisionResult OpenDocumentProcedure::open(CheckInAndCheckOutManager& engine, const QString& documentID,
                                               const CheckedOutRecord& checkedOut)
{
    if (!checkedOut.status)
        return openNotCheckedOut(engine, documentID, checkedOut);
    log(QStringLiteral("Already CheckedOut. Get document..."));
    // The signed-in user's copy in the checkout folder opens as it is; the
    // user's check-out without it, and another user's, are offered read-only.
    return engine.executeOpenDocumentActionWhenDocIsAlreadyCheckedOut(documentID, checkedOut);
}

OpenDecisionResult OpenDocumentProcedure::openNotCheckedOut(CheckInAndCheckOutManager& engine,
                                                            const QString& documentID,
                                                            const CheckedOutRecord& checkedOut)
{
    log(QStringLiteral("Not CHecked Out"));
    log(QStringLiteral("Checking latest version or not"));
    const CorvaneRestApiServices::IsLatestVersionResult latest = m_facade.isLatestVersion(documentID);
    // A failed query counts as an older version: the user is asked which to open.
    if (latest.state != ApiReturnState::Success || !latest.isLatest)
        return engine.executeOpenDocAccordingIfNewerVersionExists(documentID, checkedOut);
    log(QStringLiteral("Latest version - ") + latest.latestVersionDocId + QStringLiteral(". Checking out document - ") +
            documentID,
        LogLevel::Debug);
    return engine.executeOpenDocAccordingToAccessPermission(documentID, checkedOut);
}

bool OpenDocumentProcedure::isExcludedByPolicy(const CheckedOutRecord& checkedOut)
{
    const std::optional<QString> extension = RestReplyShape::text(checkedOut.docProfile, "extension");
    return extension && !Global::isExtensionAllowed(*extension);
}
