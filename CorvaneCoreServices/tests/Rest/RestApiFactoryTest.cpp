/*
 * Checks how the factory picks and makes a REST client. A maker is installed for each API version,
 * and getRestApi runs the one for the version in use, handing it the shared session. The tests
 * install makers for RecordingClient, which keeps the version and session it was made with, so
 * that the choice can be read from the result. Makers belong to the factory as a whole and outlast
 * the test that installs them, so each test that calls getRestApi first installs what it needs.
 */
#include "Rest/RestApiFactory.h"

#include "Platform/URLSession.h"
#include "Session/Global.h"

#include <gmock/gmock.h>

namespace {

// A client that only remembers which version it stands for and its session.
class RecordingClient : public RestApiProtocol {
public:
    // Keeps the address of the session and not a copy, so that a test can tell whether it is the
    // very same object. The session must therefore outlive the client.
    RecordingClient(LoginManager::ApiVersion version, SessionProtocol& session)
        : version(version)
        , session(&session)
    {
    }

    LoginManager::ApiVersion version;
    SessionProtocol* session;

    // The overrides from here on do nothing and return default results. They are there so that the
    // class can be instantiated, as the tests look only at version and session.
    UserTitleResult getCurrentUserInformation() override { return {}; }
    UserNameResult getCurrentUserName(const QString&) override { return {}; }
    LoginResult login() override { return {}; }
    LoginResult networkLogin() override { return {}; }
    StatusResult logOut() override { return {}; }
    void setUserID(const QString&) override {}
    void setLoginID(const QString&, const QString&) override {}
    FolderIDResult getFolderID(const QString&) override { return {}; }
    FolderPathResult getFolderPath(const QString&) override { return {}; }
    DocumentProfileResult getDocumentProfile(const QString&) override { return {}; }
    AttachmentListResult getEmailAttachments(const QString&) override { return {}; }
    StatusResult downloadConfig() override { return {}; }
    EditDateAndSizeResult getDocumentEditDateAndSize(const QString&) override { return {}; }
    DownloadResult downloadAttachment(const QString&, const QString&, const QString&, const QString&,
                                      const QString&) override
    {
        return {};
    }
    DownloadResult downloadDocumentToSpecificPath(const QString&, const QString&, const QString&,
                                                  const QString&) override
    {
        return {};
    }
    DownloadResult downloadDocument(const QString&, const QString&, const QString&) override { return {}; }
    DLKFileResult downloadDLKFile(const QString&, const QString&) override { return {}; }
    GetDocumentResult getDocument(const QString&, bool, const QString&, const QString&, const QString&,
                                  const QString&) override
    {
        return {};
    }
    StatusResult lockDocument(const QString&) override { return {}; }
    StatusResult unlockDocument(const QString&, bool, const QString&) override { return {}; }
    StatusResult addPrintHistory(const QString&) override { return {}; }
    DocumentListResult getAllCheckoutdocumentsforUser() override { return {}; }
    CheckoutResult checkoutDocument(const QString&, const QString&, const QString&, const QString&,
                                    const QString&) override
    {
        return {};
    }
    LatestVersionResult getLatestVersion(const QString&) override { return {}; }
    CheckedOutResult isDocumentCheckedOut(const QString&) override { return {}; }
    DatabaseListResult getDatabases() override { return {}; }
    ACLAndDefaultSecurityResult getACLAndDefaultSecurity(const QString&) override { return {}; }
    AllowedResult isNewVersionAllowed(const QString&) override { return {}; }
    AllowedResult isUnLockAllowed(const QString&) override { return {}; }
    AllowedWithMessageResult addContentOperationAllowed(const QString&) override { return {}; }
    StatusMessageResult replaceOriginal(const QString&, const QString&, const QString&, bool, const DocumentProfile&,
                                        const QString&) override
    {
        return {};
    }
    CheckInResult uploadEML(const QString&, const QString&, const QString&, const QString&,
                            const EmailMetaData&) override
    {
        return {};
    }
    CheckInResult uploadAsNewDocument(const QString&, const QString&, const QString&, const QString&, bool,
                                      const QString&, const DocumentProfile&, bool) override
    {
        return {};
    }
    NewVersionResult uploadDocumentAsNewVersion(const QString&, const QString&, const QString&, bool, const QString&,
                                                const DocumentProfile&, bool) override
    {
        return {};
    }
};

// Installs a maker for both versions, so a wrong choice by the factory shows up as a client with
// the wrong version rather than as a missing one.
void installRecordingMakers()
{
    for (const auto version : {LoginManager::ApiVersion::V1, LoginManager::ApiVersion::V2}) {
        // The version is captured by value because the maker is called after the loop variable is
        // gone.
        RestApiFactory::installClientMaker(version, [version](SessionProtocol& session) {
            return std::make_unique<RecordingClient>(version, session);
        });
    }
}

// Only the letter case is ignored. Blanks are not trimmed, so "v2 " gives version 1, and so do
// unknown versions such as "v3", the empty string and no version at all.
TEST(RestApiFactory, VersionTwoOnlyForV2InAnyCase)
{
    using enum LoginManager::ApiVersion;
    const std::pair<std::optional<QString>, LoginManager::ApiVersion> cases[] = {
        {QString("v2"), V2}, {QString("V2"), V2}, {QString("v1"), V1}, {QString("V1"), V1},
        {QString("v2 "), V1}, {QString(" v2"), V1}, {QString("v3"), V1}, {QString("v10"), V1},
        {QString(""), V1}, {std::nullopt, V1},
    };
    // A missing version is printed as "nil", which keeps it apart from the empty string in a
    // failure message.
    for (const auto& [version, client] : cases)
        EXPECT_EQ(RestApiFactory::clientVersionFor(version), client) << version.value_or("nil").toStdString();
}

// Without a server the login manager knows no version, and the version-1
// client serves; every call makes a new client on the process's session.
TEST(RestApiFactory, EachCallMakesANewClientOnTheSharedSession)
{
    installRecordingMakers();
    // The expected version 1 rests on no server being set, so the test stops here if another test
    // in the process has left one behind.
    ASSERT_EQ(Global::ServerURL(), "");
    // Both clients are kept alive until they are compared. If the first were destroyed before the
    // second was made, the new one could get the same address and the comparison would prove
    // nothing.
    const std::unique_ptr<RestApiProtocol> first = RestApiFactory::getRestApi();
    const std::unique_ptr<RestApiProtocol> second = RestApiFactory::getRestApi();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    // The cast gives null if the factory returned a client of another class, which the next line
    // catches before the pointer is used.
    const auto* client = dynamic_cast<const RecordingClient*>(first.get());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->version, LoginManager::ApiVersion::V1);
    // Compares addresses: the client must work on the shared session itself, not on an equal one.
    EXPECT_EQ(client->session, &URLSession::shared());
    // Disposes of the login manager, which the factory asks for the version, so that its state is
    // not carried into the next test.
    LoginManager::dispose();
}

// An empty maker takes the version's client away. With no server set the factory settles on
// version 1, and it returns null instead of falling back to a version-2 maker that an earlier test
// may have installed. Callers therefore have to expect a null client.
TEST(RestApiFactory, AVersionWithoutItsClientGivesNone)
{
    RestApiFactory::installClientMaker(LoginManager::ApiVersion::V1, {});
    EXPECT_EQ(RestApiFactory::getRestApi(), nullptr);
    LoginManager::dispose();
}

}  // namespace
