/*
 * Answers the engine's REST calls from documents held in memory, so a check-in can run in a test
 * without a network. After install(), the REST factory builds a ScriptedDocumentClient per
 * request, and those clients share one ScriptedDocumentServer, so a change made through one is
 * seen by the next. A call is first logged through record(), which also looks up a scripted fault.
 * Served operations then read a copy of the document or alter it through change(), while the rest
 * answer with an error. One mutex guards the server's documents, faults and logs, and each server
 * method takes it for itself.
 */
#include "ScriptedDocumentServer.h"

#include "Rest/RestApiFactory.h"
#include "Support/TestFiles.h"

#include <chrono>
#include <iostream>
#include <thread>

using CorvaneTest::readBytes;

namespace {

// Swaps whatever follows the last dot for the given number: "LIB!123.1" with version 3 gives
// "LIB!123.3". An id without a dot has an empty stem here and would give just ".3".
QString versionID(const QString& documentID, qsizetype version)
{
    return documentID.section(QLatin1Char('.'), 0, -2) + QLatin1Char('.') + QString::number(version);
}

}  // namespace

class ScriptedDocumentClient : public RestApiProtocol {
public:
    explicit ScriptedDocumentClient(std::shared_ptr<ScriptedDocumentServer> server)
        : m_server(std::move(server))
    {
    }

    CheckedOutResult isDocumentCheckedOut(const QString& id) override
    {
        // The fault check comes before the look-up, so the call is logged even for an unknown id,
        // and a scripted fault wins over the 404 answer.
        CheckedOutResult r;
        if (faulted(r, "isDocumentCheckedOut"))
            return r;
        const auto document = m_server->document(id);
        if (!document)
            return unknownDocument(r);
        r.state = ApiReturnState::Success;
        r.isCheckedOut = document->checkedOut;
        // Both flags come from the same field, so this server cannot describe a document that is
        // in use without being checked out.
        r.IsInUse = document->checkedOut;
        r.InUseBy = document->holder;
        r.access = document->access;
        r.docProfile = QJsonObject{{QStringLiteral("name"), QStringLiteral("Report")}};
        return r;
    }
    AllowedResult isUnLockAllowed(const QString& id) override
    {
        AllowedResult r;
        if (faulted(r, "isUnLockAllowed"))
            return r;
        const auto document = m_server->document(id);
        if (!document)
            return unknownDocument(r);
        r.state = ApiReturnState::Success;
        r.allowed = document->unlockAllowed;
        return r;
    }
    StatusResult unlockDocument(const QString& id, bool, const QString&) override
    {
        StatusResult r;
        if (faulted(r, "unlockDocument"))
            return r;
        // Unlocking a document that is not checked out succeeds as well; only an id the server
        // does not hold gives the 404 answer.
        return succeeded(r, m_server->change(id, [](ScriptedDocumentServer::Document& d) {
            d.checkedOut = false;
            d.holder.clear();
        }));
    }
    StatusMessageResult replaceOriginal(const QString& id, const QString& path, const QString&, bool,
                                        const DocumentProfile&, const QString&) override
    {
        StatusMessageResult r;
        if (faulted(r, "replaceOriginal"))
            return r;
        // The file is read before change() takes the server's mutex, so disk access does not hold
        // up other callers.
        const QByteArray content = readBytes(path);
        // A replace by the holder ends the lock and the check-out.
        return succeeded(r, m_server->change(id, [&](ScriptedDocumentServer::Document& d) {
            // Overwrites the newest version in place, so the version count and the latest version
            // id stay the same. The list must not be empty; a default document starts with one
            // entry, "original".
            d.versions.last() = content;
            d.checkedOut = false;
            d.holder.clear();
        }));
    }
    NewVersionResult uploadDocumentAsNewVersion(const QString& id, const QString& path, const QString&, bool,
                                                const QString&, const DocumentProfile&, bool) override
    {
        NewVersionResult r;
        if (faulted(r, "uploadDocumentAsNewVersion"))
            return r;
        const QByteArray content = readBytes(path);
        qsizetype versions = 0;
        // The returned copy is dropped because succeeded() fills r by reference. The count is
        // taken in the same locked step as the append, so the id built below belongs to this
        // upload even if another client adds a version right after. Unlike a replace, this leaves
        // the check-out and holder as they were.
        succeeded(r, m_server->change(id, [&](ScriptedDocumentServer::Document& d) {
            d.versions.append(content);
            versions = d.versions.size();
        }));
        // With an unknown id the count is still 0, which names no version. For a document holding
        // only "original", the upload makes the count 2 and "LIB!123.1" becomes "LIB!123.2".
        if (r.status)
            r.newVersionDocID = versionID(id, versions);
        return r;
    }
    CheckInResult uploadAsNewDocument(const QString&, const QString&, const QString& path, const QString&, bool,
                                      const QString&, const DocumentProfile&, bool) override
    {
        CheckInResult r;
        if (faulted(r, "uploadAsNewDocument"))
            return r;
        {
            // Locks directly because there is no existing document for change() to find. faulted()
            // has already released the mutex by now, which matters since std::mutex cannot be
            // locked twice by one thread.
            const std::lock_guard lock(m_server->m_mutex);
            m_server->m_newDocuments.append(readBytes(path));
        }
        r.state = ApiReturnState::Success;
        r.status = true;
        // Every new document gets this same id, and none is entered in m_documents. A later call
        // with the id answers 404 unless the test adds such a document itself.
        r.checkInDocID = ScriptedDocumentServer::NewDocumentID;
        return r;
    }
    FolderIDResult getFolderID(const QString&) override
    {
        FolderIDResult r;
        if (faulted(r, "getFolderID"))
            return r;
        r.state = ApiReturnState::Success;
        r.status = true;
        r.folderID = ScriptedDocumentServer::FolderID;
        return r;
    }

    // The engine's check-in asks nothing else of the server.
    UserTitleResult getCurrentUserInformation() override { return unserved<UserTitleResult>("getCurrentUserInformation"); }
    UserNameResult getCurrentUserName(const QString&) override { return unserved<UserNameResult>("getCurrentUserName"); }
    LoginResult login() override { return unserved<LoginResult>("login"); }
    LoginResult networkLogin() override { return unserved<LoginResult>("networkLogin"); }
    StatusResult logOut() override { return unserved<StatusResult>("logOut"); }
    void setUserID(const QString&) override { m_server->record("setUserID"); }
    void setLoginID(const QString&, const QString&) override { m_server->record("setLoginID"); }
    FolderPathResult getFolderPath(const QString&) override { return unserved<FolderPathResult>("getFolderPath"); }
    DocumentProfileResult getDocumentProfile(const QString&) override
    {
        return unserved<DocumentProfileResult>("getDocumentProfile");
    }
    AttachmentListResult getEmailAttachments(const QString&) override
    {
        return unserved<AttachmentListResult>("getEmailAttachments");
    }
    StatusResult downloadConfig() override { return unserved<StatusResult>("downloadConfig"); }
    // Takes the id of a version rather than the key a document was added under, so any version
    // still held can be asked for. The size is that of the stored bytes, but the date is the
    // moment of the call and differs between calls.
    EditDateAndSizeResult getDocumentEditDateAndSize(const QString& versionId) override
    {
        EditDateAndSizeResult r;
        if (faulted(r, "getDocumentEditDateAndSize"))
            return r;
        const std::optional<QByteArray> content = m_server->versionContent(versionId);
        if (!content)
            return unknownDocument(r);
        r.state = ApiReturnState::Success;
        r.originalDocSize = std::uint64_t(content->size());
        r.editDate = QDateTime::currentDateTimeUtc();
        return r;
    }
    DownloadResult downloadAttachment(const QString&, const QString&, const QString&, const QString&,
                                      const QString&) override
    {
        return unserved<DownloadResult>("downloadAttachment");
    }
    DownloadResult downloadDocumentToSpecificPath(const QString&, const QString&, const QString&,
                                                  const QString&) override
    {
        return unserved<DownloadResult>("downloadDocumentToSpecificPath");
    }
    DownloadResult downloadDocument(const QString&, const QString&, const QString&) override
    {
        return unserved<DownloadResult>("downloadDocument");
    }
    DLKFileResult downloadDLKFile(const QString&, const QString&) override
    {
        return unserved<DLKFileResult>("downloadDLKFile");
    }
    GetDocumentResult getDocument(const QString&, bool, const QString&, const QString&, const QString&,
                                  const QString&) override
    {
        return unserved<GetDocumentResult>("getDocument");
    }
    StatusResult lockDocument(const QString&) override { return unserved<StatusResult>("lockDocument"); }
    StatusResult addPrintHistory(const QString&) override { return unserved<StatusResult>("addPrintHistory"); }
    DocumentListResult getAllCheckoutdocumentsforUser() override
    {
        return unserved<DocumentListResult>("getAllCheckoutdocumentsforUser");
    }
    CheckoutResult checkoutDocument(const QString&, const QString&, const QString&, const QString&,
                                    const QString&) override
    {
        return unserved<CheckoutResult>("checkoutDocument");
    }
    LatestVersionResult getLatestVersion(const QString& id) override
    {
        LatestVersionResult r;
        if (faulted(r, "getLatestVersion"))
            return r;
        const auto document = m_server->document(id);
        if (!document)
            return unknownDocument(r);
        r.state = ApiReturnState::Success;
        // Versions count from 1, so the list size is also the newest number: two versions under
        // "LIB!123.1" give "LIB!123.2". The look-up above needs the exact key, so asking with
        // "LIB!123.2" would not find that document.
        r.latestVersion = versionID(id, document->versions.size());
        return r;
    }
    DatabaseListResult getDatabases() override { return unserved<DatabaseListResult>("getDatabases"); }
    ACLAndDefaultSecurityResult getACLAndDefaultSecurity(const QString&) override
    {
        return unserved<ACLAndDefaultSecurityResult>("getACLAndDefaultSecurity");
    }
    AllowedResult isNewVersionAllowed(const QString&) override
    {
        return unserved<AllowedResult>("isNewVersionAllowed");
    }
    AllowedWithMessageResult addContentOperationAllowed(const QString&) override
    {
        return unserved<AllowedWithMessageResult>("addContentOperationAllowed");
    }
    CheckInResult uploadEML(const QString&, const QString&, const QString&, const QString&,
                            const EmailMetaData&) override
    {
        return unserved<CheckInResult>("uploadEML");
    }

private:
    // Logs the call and, if a fault is scripted, fills r with it and returns true; the caller must
    // then return r at once, before touching any document.
    template <typename Record>
    bool faulted(Record& r, const char* operation)
    {
        const auto fault = m_server->record(QString::fromLatin1(operation));
        if (!fault)
            return false;
        // record() handed back a copy and released the mutex, so while this thread waits, other
        // threads can still use the server.
        if (fault->holdsTheReply)
            holdForever();
        r.state = fault->state;
        r.errorCode = fault->errorCode;
        r.errorDescription = fault->errorDescription;
        return true;
    }
    [[noreturn]] static void holdForever()
    {
        // std::endl flushes the line. Without that, a process reading this output through a pipe
        // might not see it while the wait goes on.
        std::cout << ScriptedDocumentServer::HeldReplyLine.toStdString() << std::endl;
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    template <typename Record>
    static Record unknownDocument(Record& r)
    {
        r.state = ApiReturnState::Failure;
        r.errorCode = QStringLiteral("404");
        r.errorDescription = QStringLiteral("Document not found");
        return r;
    }
    // Needs a record type with a status field, so the results that lack one set their state in
    // their own operation.
    template <typename Record>
    static Record succeeded(Record& r, bool found)
    {
        if (!found)
            return unknownDocument(r);
        r.state = ApiReturnState::Success;
        r.status = true;
        return r;
    }
    // The fault that record() returns is not used, so setFault() has no effect on the operations
    // answered here. They still appear in operations(), and the Error state sets them apart from
    // the Failure of an unknown document.
    template <typename Record>
    Record unserved(const char* operation)
    {
        m_server->record(QString::fromLatin1(operation));
        Record r;
        r.state = ApiReturnState::Error;
        r.errorDescription = QStringLiteral("not served");
        return r;
    }

    // Shared ownership keeps the server alive for as long as a client exists, even after the test
    // lets go of it.
    std::shared_ptr<ScriptedDocumentServer> m_server;
};

void ScriptedDocumentServer::addDocument(const QString& documentID, Document document)
{
    const std::lock_guard lock(m_mutex);
    m_documents.insert(documentID, std::move(document));
}

// The name must match the string the client passes to faulted(), such as "getFolderID". The fault
// answers each later call until clearFault(), and a second one for the same name replaces the
// first.
void ScriptedDocumentServer::setFault(const QString& operation, Fault fault)
{
    const std::lock_guard lock(m_mutex);
    m_faults.insert(operation, std::move(fault));
}

void ScriptedDocumentServer::clearFault(const QString& operation)
{
    const std::lock_guard lock(m_mutex);
    m_faults.remove(operation);
}

// Gives a copy taken under the lock, so the caller can read it freely while later changes go on;
// it does not follow them.
std::optional<ScriptedDocumentServer::Document> ScriptedDocumentServer::document(const QString& documentID) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_documents.constFind(documentID);
    return it == m_documents.cend() ? std::nullopt : std::optional<Document>(*it);
}

QStringList ScriptedDocumentServer::operations() const
{
    const std::lock_guard lock(m_mutex);
    return m_operations;
}

QList<QByteArray> ScriptedDocumentServer::newDocuments() const
{
    const std::lock_guard lock(m_mutex);
    return m_newDocuments;
}

std::optional<QByteArray> ScriptedDocumentServer::versionContent(const QString& versionId) const
{
    const std::lock_guard lock(m_mutex);
    // Documents are keyed with a version suffix of their own, so only the parts before the last
    // dot are compared. "LIB!123.2" finds the document added as "LIB!123.1" and returns
    // versions.at(1). A suffix that is not a number, is below 1 or exceeds the list gives nullopt.
    const QString document = versionId.section(QLatin1Char('.'), 0, -2);
    bool isNumber = false;
    const qsizetype version = versionId.section(QLatin1Char('.'), -1).toLongLong(&isNumber);
    for (auto it = m_documents.cbegin(); it != m_documents.cend(); ++it) {
        if (it.key().section(QLatin1Char('.'), 0, -2) == document && isNumber && version >= 1 &&
            version <= it->versions.size())
            return it->versions.at(version - 1);
    }
    return std::nullopt;
}

std::optional<ScriptedDocumentServer::Fault> ScriptedDocumentServer::record(const QString& operation)
{
    const std::lock_guard lock(m_mutex);
    // Logged before the fault look-up, so failed and held calls count in operations() too.
    m_operations.append(operation);
    const auto it = m_faults.constFind(operation);
    return it == m_faults.cend() ? std::nullopt : std::optional<Fault>(*it);
}

// The callback runs with the mutex held, so it must not call back into the server's locking
// methods, or the thread would block on itself. It is not run at all for an unknown id.
template <typename Change>
bool ScriptedDocumentServer::change(const QString& documentID, Change&& change)
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_documents.find(documentID);
    if (it == m_documents.end())
        return false;
    change(*it);
    return true;
}

void ScriptedDocumentServer::install(const std::shared_ptr<ScriptedDocumentServer>& server)
{
    for (const auto version : {LoginManager::ApiVersion::V1, LoginManager::ApiVersion::V2}) {
        // The maker captures the shared pointer by value, so the server lives as long as the maker
        // does. Both API versions get one, so the same script answers whichever version a session
        // uses.
        RestApiFactory::installClientMaker(version, [server](SessionProtocol&) {
            return std::make_unique<ScriptedDocumentClient>(server);
        });
    }
}

void ScriptedDocumentServer::uninstall()
{
    RestApiFactory::installClientMaker(LoginManager::ApiVersion::V1, {});
    RestApiFactory::installClientMaker(LoginManager::ApiVersion::V2, {});
}
