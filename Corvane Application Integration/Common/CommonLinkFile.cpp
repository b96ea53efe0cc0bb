// Link files: the document a ".dlk" file names, or the web address it carries.
#include "Common/Common.h"

#include "Foundation/Constants.h"
#include "Foundation/CustomAlert.h"
#include "Links/CVLHandler.h"
#include "Links/DlkFileText.h"
#include "Links/DocumentIdCheck.h"
#include "Links/LinkRequest.h"
#include "Login/LoginManager.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

// Turns a link file into an opened document or an opened web page. The text is read and parsed,
// then its library is checked against the signed-in server, and only then does the document id go
// to the link dispatcher or, when there is no id, the web address to the browser. Failures end in
// a result with a false status, and nearly all of them also tell the user.
const QString kTag = QStringLiteral("cvAI:CMMN:DLK");

Common::CVLResult notFoundOnServer(const QString& dlkFilename, const QString& document)
{
    // Only the last suffix is dropped: "Plan.v2.dlk" is shown as "Plan.v2".
    const QString name = QFileInfo(dlkFilename).completeBaseName();
    CorvaneAlert::showAlert("The document '" + name + " (" + document +
                                ")' could not be found. It may not be available from this server, or you may not "
                                "have access.",
                            {QStringLiteral("OK")}, AlertStyle::Critical, Constants::CorvaneTitle(),
                            AlertAction::FirstButton);
    return {false, {}, ResultType::Error, QStringLiteral("The document could not be found.")};
}

Common::CVLResult notifyAndFail(const QString& message)
{
    // The notification and the result carry the same text, so the start-up code can report what
    // the user saw.
    ApiHelper().showDetailedNotificationAlert(false, QStringLiteral("Open document"), message);
    return {false, {}, ResultType::Error, message};
}

// A file that names no document may carry a web address; only http and https reach the browser.
Common::CVLResult openShortcut(const std::optional<QString>& address)
{
    // This text goes into every result below, the successful one included, so callers must go by
    // the status and not by the message.
    const QString message = Constants::DocumentNotFoundError();
    if (!address)
        return notifyAndFail(message);
    // An address that is present but empty fails quietly, with type None and no notification,
    // unlike a missing one.
    if (address->isEmpty())
        return {false, {}, ResultType::None, message};
    const bool opened = Global::openURLInBrowser(QUrl(*address));
    CORVANE_LOG(QStringLiteral("Opened in default browser - (%1)").arg(opened ? "true" : "false"), LogLevel::Info,
                kTag);
    if (!opened)
        return notifyAndFail(message);
    return {true, {}, ResultType::None, message};
}

}  // namespace

Common::CVLResult Common::processDLKFile(const QString& dlkFilename)
{
    CORVANE_LOG(QStringLiteral("Begin processDLKFile"), LogLevel::Info, kTag);
    CORVANE_LOG(QStringLiteral("Processing DLKFile..."), LogLevel::Info, kTag);
    QString path = dlkFilename;
    path.remove(QStringLiteral("file://"));
    QString text;
    Global::ReadDLKFile(path, text);
    CORVANE_LOG("fileData - " + CVLHandler::logged(text), LogLevel::Debug, kTag);
    CORVANE_LOG(QStringLiteral("Fetch documentID..."), LogLevel::Info, kTag);
    const DlkFileText link = DlkFileText::read(text);
    // A file without a library, or with a document id of another shape, is
    // damaged or none of ours: the server has nothing to look up for it.
    if (link.library.isEmpty() || (!link.document.isEmpty() && !DocumentIdCheck::isValid(link.documentID()))) {
        CORVANE_LOG(QStringLiteral("The file names no document of ours"), LogLevel::Warning, kTag);
        return refuseLink(LinkRequest::NotALinkMessage);
    }
    // This comes before the choice between document and web address, so a file that carries only
    // an address also needs a library the server knows.
    if (!IsValidDatabase(link.library))
        return notFoundOnServer(path, link.document);
    CVLResult result;
    if (!link.document.isEmpty()) {
        CORVANE_LOG("Got documentID: " + link.documentID(), LogLevel::Debug, kTag);
        // With true, processCVLLink takes the text as a bare document id and does not parse it as
        // a link, so the result's verb stays empty.
        result = processCVLLink(link.documentID(), true);
    } else {
        result = openShortcut(link.shortcutAddress);
    }
    CORVANE_LOG(QStringLiteral("End processDLKFile"), LogLevel::Info, kTag);
    return result;
}

bool Common::IsValidDatabase(const QString& dlkDbName) const
{
    CorvaneRestApiServices services(URLSession::shared());
    const auto login = LoginManager::shared();
    // Without a session token the library list is not requested. The caller sees the same false as
    // for an unknown library and shows the not-found alert.
    if (!login || login->isConnectedtoVell().token.isEmpty())
        return false;
    const QStringList libraries = services.GetDatabases().databases;
    // "Legal" matches "LEGAL"; an empty list matches nothing and gives false.
    return std::any_of(libraries.cbegin(), libraries.cend(), [&](const QString& library) {
        return library.compare(dlkDbName, Qt::CaseInsensitive) == 0;
    });
}
