/*
 * Answers every REST call from a script held in a RestCallRecorder, with no server involved, and
 * notes each call there. A client method turns its arguments into text and passes them with the
 * operation's name to answer(), which records the call and then builds a result from the scripted
 * state; a few methods add the scripted title, version or status on top. install() makes the
 * factory produce such clients, and all of them share the one recorder, so a test reads the calls
 * of every client in a single list. The recorder's mutex guards that list and the client count,
 * while the script is meant to be set before the calls begin.
 */
#include "Doubles/RecordingRestClient.h"

namespace {

// Arguments are recorded as strings, so other types go through one of these overloads first.
QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// Only the keys are kept, so a recorded call shows which fields were sent but not their values. An
// empty profile gives an empty string.
QString text(const DocumentProfile& profile) { return QStringList(profile.keys()).join(QLatin1Char(',')); }
// The subject alone stands for the whole metadata.
QString text(const EmailMetaData& metaData) { return metaData.Subject; }

class RecordingRestClient : public RestApiProtocol {
public:
    explicit RecordingRestClient(std::shared_ptr<RestCallRecorder> recorder)
        : m_recorder(std::move(recorder))
    {
    }

    UserTitleResult getCurrentUserInformation() override
    {
        // The title is filled in whatever the scripted state is, so a result with state Failure
        // carries one too.
        auto r = answer<UserTitleResult>("getCurrentUserInformation", {});
        r.userTitle = m_recorder->userTitle;
        return r;
    }
    UserNameResult getCurrentUserName(const QString& userID) override
    {
        // No name is scripted: beyond the state and the error texts, the result keeps the defaults
        // of its type. The same holds for the other methods that return answer() directly.
        return answer<UserNameResult>("getCurrentUserName", {userID});
    }
    LoginResult login() override { return answer<LoginResult>("login", {}); }
    LoginResult networkLogin() override { return answer<LoginResult>("networkLogin", {}); }
    StatusResult logOut() override { return withStatus(answer<StatusResult>("logOut", {})); }
    // There is no result to build, so this records directly and never looks up a state; scripting
    // one for it has no effect.
    void setUserID(const QString& userID) override { m_recorder->record("setUserID", {userID}); }
    void setLoginID(const QString& userID, const QString& pwd) override
    {
        m_recorder->record("setLoginID", {userID, pwd});
    }
    FolderIDResult getFolderID(const QString& id) override { return answer<FolderIDResult>("getFolderID", {id}); }
    FolderPathResult getFolderPath(const QString& id) override
    {
        return answer<FolderPathResult>("getFolderPath", {id});
    }
    DocumentProfileResult getDocumentProfile(const QString& id) override
    {
        return answer<DocumentProfileResult>("getDocumentProfile", {id});
    }
    AttachmentListResult getEmailAttachments(const QString& id) override
    {
        return answer<AttachmentListResult>("getEmailAttachments", {id});
    }
    StatusResult downloadConfig() override { return withStatus(answer<StatusResult>("downloadConfig", {})); }
    EditDateAndSizeResult getDocumentEditDateAndSize(const QString& id) override
    {
        return answer<EditDateAndSizeResult>("getDocumentEditDateAndSize", {id});
    }
    DownloadResult downloadAttachment(const QString& a, const QString& d, const QString& dir, const QString& name,
                                      const QString& ext) override
    {
        return answer<DownloadResult>("downloadAttachment", {a, d, dir, name, ext});
    }
    DownloadResult downloadDocumentToSpecificPath(const QString& d, const QString& dir, const QString& name,
                                                  const QString& ext) override
    {
        return answer<DownloadResult>("downloadDocumentToSpecificPath", {d, dir, name, ext});
    }
    DownloadResult downloadDocument(const QString& d, const QString& name, const QString& ext) override
    {
        return answer<DownloadResult>("downloadDocument", {d, name, ext});
    }
    DLKFileResult downloadDLKFile(const QString& d, const QString& server) override
    {
        return answer<DLKFileResult>("downloadDLKFile", {d, server});
    }
    GetDocumentResult getDocument(const QString& d, bool readOnly, const QString& name, const QString& ext,
                                  const QString& op, const QString& author) override
    {
        // The position in the list follows the parameter order. A call with "7", true, "a", "txt",
        // "open", "me" is recorded as "7", "true", "a", "txt", "open", "me".
        return answer<GetDocumentResult>("getDocument", {d, text(readOnly), name, ext, op, author});
    }
    StatusResult lockDocument(const QString& d) override { return withStatus(answer<StatusResult>("lockDocument", {d})); }
    StatusResult unlockDocument(const QString& d, bool unlock, const QString& path) override
    {
        return withStatus(answer<StatusResult>("unlockDocument", {d, text(unlock), path}));
    }
    StatusResult addPrintHistory(const QString& d) override
    {
        return withStatus(answer<StatusResult>("addPrintHistory", {d}));
    }
    DocumentListResult getAllCheckoutdocumentsforUser() override
    {
        return answer<DocumentListResult>("getAllCheckoutdocumentsforUser", {});
    }
    CheckoutResult checkoutDocument(const QString& d, const QString& name, const QString& ext, const QString& op,
                                    const QString& author) override
    {
        return answer<CheckoutResult>("checkoutDocument", {d, name, ext, op, author});
    }
    LatestVersionResult getLatestVersion(const QString& d) override
    {
        // The same version is given for any document ID, and it is an empty string until the test
        // sets one.
        auto r = answer<LatestVersionResult>("getLatestVersion", {d});
        r.latestVersion = m_recorder->latestVersion;
        return r;
    }
    CheckedOutResult isDocumentCheckedOut(const QString& d) override
    {
        return answer<CheckedOutResult>("isDocumentCheckedOut", {d});
    }
    DatabaseListResult getDatabases() override { return answer<DatabaseListResult>("getDatabases", {}); }
    ACLAndDefaultSecurityResult getACLAndDefaultSecurity(const QString& d) override
    {
        return answer<ACLAndDefaultSecurityResult>("getACLAndDefaultSecurity", {d});
    }
    AllowedResult isNewVersionAllowed(const QString& d) override
    {
        return answer<AllowedResult>("isNewVersionAllowed", {d});
    }
    AllowedResult isUnLockAllowed(const QString& d) override { return answer<AllowedResult>("isUnLockAllowed", {d}); }
    AllowedWithMessageResult addContentOperationAllowed(const QString& f) override
    {
        return answer<AllowedWithMessageResult>("addContentOperationAllowed", {f});
    }
    StatusMessageResult replaceOriginal(const QString& d, const QString& path, const QString& date, bool sync,
                                        const DocumentProfile& profile, const QString& descr) override
    {
        // withStatus() takes and returns a StatusResult, so the scripted flag is copied into this
        // other type here.
        auto r = answer<StatusMessageResult>("replaceOriginal", {d, path, date, text(sync), text(profile), descr});
        r.status = m_recorder->status;
        return r;
    }
    CheckInResult uploadEML(const QString& f, const QString& path, const QString& date, const QString& descr,
                            const EmailMetaData& metaData) override
    {
        return answer<CheckInResult>("uploadEML", {f, path, date, descr, text(metaData)});
    }
    CheckInResult uploadAsNewDocument(const QString& f, const QString& d, const QString& path, const QString& date,
                                      bool deleteTemp, const QString& descr, const DocumentProfile& profile,
                                      bool deletePRF) override
    {
        // The two flags land at positions 4 and 7, counted from 0, with the profile's keys between
        // them at 6.
        return answer<CheckInResult>("uploadAsNewDocument",
                                     {f, d, path, date, text(deleteTemp), descr, text(profile), text(deletePRF)});
    }
    NewVersionResult uploadDocumentAsNewVersion(const QString& d, const QString& path, const QString& date,
                                                bool deleteTemp, const QString& descr, const DocumentProfile& profile,
                                                bool deletePRF) override
    {
        // There is no folder argument here, so each entry sits one place earlier than in
        // uploadAsNewDocument: the flags are at 3 and 6.
        return answer<NewVersionResult>("uploadDocumentAsNewVersion",
                                        {d, path, date, text(deleteTemp), descr, text(profile), text(deletePRF)});
    }

private:
    // Works for any result type that can be default-constructed and has state, errorCode and
    // errorDescription. The operation name is both the recorded name and the key into the script,
    // so the two cannot drift apart.
    template <typename Record>
    Record answer(const QString& operation, QStringList arguments)
    {
        // Recording comes before the state is looked up, so a call scripted to fail is still in
        // the list.
        m_recorder->record(operation, std::move(arguments));
        Record r;
        r.state = m_recorder->stateOf(operation);
        // Both texts are set for every state, not just for Failure.
        r.errorCode = QStringLiteral("code:") + operation;
        r.errorDescription = QStringLiteral("description:") + operation;
        return r;
    }

    // The flag is independent of the state: with nothing scripted, lockDocument returns state
    // Failure together with status true. A test that needs them to agree sets both.
    StatusResult withStatus(StatusResult r) const
    {
        r.status = m_recorder->status;
        return r;
    }

    // Shared ownership keeps the recorder alive for as long as a client may still write to it.
    std::shared_ptr<RestCallRecorder> m_recorder;
};

}  // namespace

std::vector<RestCallRecorder::Call> RestCallRecorder::calls() const
{
    // The copy is made under the lock, so the caller can walk it while other threads go on
    // recording.
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

int RestCallRecorder::clientsMade() const
{
    const std::lock_guard lock(m_mutex);
    return m_clientsMade;
}

QStringList RestCallRecorder::operations() const
{
    // Goes through calls(), which takes the lock itself. Holding m_mutex here as well would
    // deadlock, as std::mutex is not recursive.
    QStringList names;
    for (const Call& call : calls())
        names.append(call.operation);
    return names;
}

void RestCallRecorder::install(const std::shared_ptr<RestCallRecorder>& recorder)
{
    for (const auto version : {LoginManager::ApiVersion::V1, LoginManager::ApiVersion::V2}) {
        // The maker captures the shared pointer by value, so the recorder outlives the test's own
        // pointer while the maker exists. The session it is handed is not used.
        RestApiFactory::installClientMaker(version, [recorder](SessionProtocol&) {
            {
                // The count covers both versions together: one V1 and one V2 client make it 2.
                const std::lock_guard lock(recorder->m_mutex);
                ++recorder->m_clientsMade;
            }
            return makeRecordingRestClient(recorder);
        });
    }
}

void RestCallRecorder::uninstall()
{
    // Both versions are reset because install() set both; a leftover maker would give later tests
    // in this process recording clients.
    RestApiFactory::installClientMaker(LoginManager::ApiVersion::V1, {});
    RestApiFactory::installClientMaker(LoginManager::ApiVersion::V2, {});
}

void RestCallRecorder::record(const QString& operation, QStringList arguments)
{
    // With several threads calling, the list's order is the order in which they got this lock.
    const std::lock_guard lock(m_mutex);
    m_calls.push_back({operation, std::move(arguments)});
}

ApiReturnState RestCallRecorder::stateOf(const QString& operation) const
{
    const std::lock_guard lock(m_mutex);
    // The key must match the operation name letter for letter, as in
    // "getAllCheckoutdocumentsforUser". A misspelt key scripts nothing, and the call answers
    // Failure.
    return states.value(operation, ApiReturnState::Failure);
}

// A client made directly through this function is not counted in clientsMade(), since only the
// installed maker counts. The recorder must not be null, as the first call goes straight to it.
std::unique_ptr<RestApiProtocol> makeRecordingRestClient(const std::shared_ptr<RestCallRecorder>& recorder)
{
    return std::make_unique<RecordingRestClient>(recorder);
}
