// How a version-2 client is made and how it answers the requirements of the REST protocol.
#include "RestV2TestSupport.h"

#include "Support/TestHome.h"

#include <QFile>

using namespace RestV2TestSupport;

namespace {

// Runs on the scripted session, which records requests and hands out queued replies, so a test can
// count exactly what a client sends.
class RestV2Binding : public ScriptedClientTest {};

TEST_F(RestV2Binding, ConstructionCopiesTheSessionStateAndDiscoversBeforeItReturns)
{
    Global::setPassword(QStringLiteral("pw"));
    const auto client = makeClient();

    // Counted right after the client is made: one request has already gone out, so callers get a
    // client whose discovery is over.
    EXPECT_EQ(session.requests().size(), 1u) << "discovery ran inside the constructor";
    EXPECT_TRUE(client->validateParams());
    // With only a user ID to go by here, the full name holds that ID as well.
    for (const QString& field : {client->USERID, client->AUTHOR, client->OPERATOR, client->UserFullName})
        EXPECT_EQ(field, "JDOE");
    EXPECT_EQ(client->PASSWORD, "pw");
    EXPECT_EQ(client->SERVER_NAME, "127.0.0.1:1");
    EXPECT_EQ(client->DOWNLOAD_PATH, Global::getDownloadDirectory());
    // These two stay empty after discovery; being bound to a customer and library does not fill
    // them.
    EXPECT_TRUE(client->BASE_URL.isEmpty());
    EXPECT_TRUE(client->DOCUMENTID.isEmpty());

    // Later changes of the session state reach only the next client.
    Global::setUserID(QStringLiteral("RROE"));
    // The fields are copies, so a client made before a change of user keeps the earlier one.
    EXPECT_EQ(client->AUTHOR, "JDOE");
}

// Every requirement, called through the protocol, with the state it answers.
struct Requirement {
    // A row's name identifies it in failure output and singles out downloadConfig in the loop
    // below. The file argument matters to the upload rows; the others ignore it.
    const char* name;
    std::function<ApiReturnState(RestApiProtocol&, const QString& file)> call;
};

// The operations return different result types that share a state member; this reduces them to one
// type, so a single table can hold them all.
template <typename Result>
ApiReturnState stateOf(const Result& result)
{
    return result.state;
}

// Written as library, "!", number, "." and version; the folder id below has no version.
const QString kDoc = QStringLiteral("LIB!1234.2");
const QString kFolder = QStringLiteral("LIB!77");

// Each lambda hides one operation's own parameter list behind the common signature. The last four
// rows pass on the file, as they upload its content. The loop covers just what is listed, so a new
// protocol operation needs a row here.
const Requirement kRequirements[] = {
    {"getCurrentUserInformation", [](RestApiProtocol& c, const QString&) { return stateOf(c.getCurrentUserInformation()); }},
    {"getCurrentUserName", [](RestApiProtocol& c, const QString&) { return stateOf(c.getCurrentUserName("JDOE")); }},
    {"getFolderID", [](RestApiProtocol& c, const QString&) { return stateOf(c.getFolderID(kDoc)); }},
    {"getFolderPath", [](RestApiProtocol& c, const QString&) { return stateOf(c.getFolderPath(kFolder)); }},
    {"getDocumentProfile", [](RestApiProtocol& c, const QString&) { return stateOf(c.getDocumentProfile(kDoc)); }},
    {"getEmailAttachments", [](RestApiProtocol& c, const QString&) { return stateOf(c.getEmailAttachments(kDoc)); }},
    {"downloadConfig", [](RestApiProtocol& c, const QString&) { return stateOf(c.downloadConfig()); }},
    {"getDocumentEditDateAndSize", [](RestApiProtocol& c, const QString&) { return stateOf(c.getDocumentEditDateAndSize(kDoc)); }},
    {"downloadAttachment", [](RestApiProtocol& c, const QString&) { return stateOf(c.downloadAttachment("1", kDoc, {}, {}, {})); }},
    {"downloadDocumentToSpecificPath", [](RestApiProtocol& c, const QString&) { return stateOf(c.downloadDocumentToSpecificPath(kDoc, {}, {}, {})); }},
    {"downloadDocument", [](RestApiProtocol& c, const QString&) { return stateOf(c.downloadDocument(kDoc, {}, {})); }},
    {"downloadDLKFile", [](RestApiProtocol& c, const QString&) { return stateOf(c.downloadDLKFile(kDoc, "server")); }},
    {"getDocument", [](RestApiProtocol& c, const QString&) { return stateOf(c.getDocument(kDoc, false, {}, {}, "JDOE", "JDOE")); }},
    {"lockDocument", [](RestApiProtocol& c, const QString&) { return stateOf(c.lockDocument(kDoc)); }},
    {"unlockDocument", [](RestApiProtocol& c, const QString&) { return stateOf(c.unlockDocument(kDoc, true, {})); }},
    {"addPrintHistory", [](RestApiProtocol& c, const QString&) { return stateOf(c.addPrintHistory(kDoc)); }},
    {"getAllCheckoutdocumentsforUser", [](RestApiProtocol& c, const QString&) { return stateOf(c.getAllCheckoutdocumentsforUser()); }},
    {"checkoutDocument", [](RestApiProtocol& c, const QString&) { return stateOf(c.checkoutDocument(kDoc, {}, {}, "JDOE", "JDOE")); }},
    {"getLatestVersion", [](RestApiProtocol& c, const QString&) { return stateOf(c.getLatestVersion(kDoc)); }},
    {"isDocumentCheckedOut", [](RestApiProtocol& c, const QString&) { return stateOf(c.isDocumentCheckedOut(kDoc)); }},
    {"getDatabases", [](RestApiProtocol& c, const QString&) { return stateOf(c.getDatabases()); }},
    {"getACLAndDefaultSecurity", [](RestApiProtocol& c, const QString&) { return stateOf(c.getACLAndDefaultSecurity(kDoc)); }},
    {"isNewVersionAllowed", [](RestApiProtocol& c, const QString&) { return stateOf(c.isNewVersionAllowed(kDoc)); }},
    {"isUnLockAllowed", [](RestApiProtocol& c, const QString&) { return stateOf(c.isUnLockAllowed(kDoc)); }},
    {"addContentOperationAllowed", [](RestApiProtocol& c, const QString&) { return stateOf(c.addContentOperationAllowed(kFolder)); }},
    {"replaceOriginal", [](RestApiProtocol& c, const QString& f) { return stateOf(c.replaceOriginal(kDoc, f, {}, true, {}, {})); }},
    {"uploadEML", [](RestApiProtocol& c, const QString& f) { return stateOf(c.uploadEML(kFolder, f, {}, {}, {})); }},
    {"uploadAsNewDocument", [](RestApiProtocol& c, const QString& f) { return stateOf(c.uploadAsNewDocument(kFolder, {}, f, {}, false, {}, {}, true)); }},
    {"uploadDocumentAsNewVersion", [](RestApiProtocol& c, const QString& f) { return stateOf(c.uploadDocumentAsNewVersion(kDoc, f, {}, false, {}, {}, true)); }},
};

TEST_F(RestV2Binding, AClientWithoutCustomerAndLibraryStillAnswersEveryRequirement)
{
    // The 401 answers discovery, which leaves the client without customer and library, though it
    // is still made and usable.
    const auto client = makeClient(ScriptedURLSession::Reply::json(401, R"({"error":{"code":"E401","message":"Expired"}})"));
    // Fatal, because with a bound client the loop below would be testing something else.
    ASSERT_FALSE(client->validateParams());
    const QString file = CorvaneTest::currentHome().home() + "/Report.docx";
    QFile written(file);
    // The uploads get a readable file with content, so their Error cannot be put down to a missing
    // one.
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("bytes");
    written.close();
    // Calling through the base type reaches each operation as the rest of the program would, by
    // virtual dispatch.
    RestApiProtocol& protocol = *client;

    for (const Requirement& requirement : kRequirements) {
        SCOPED_TRACE(requirement.name);
        // Recorded requests pile up over the whole loop, so each operation is measured against the
        // count just before it.
        const size_t sent = session.requests().size();
        // The time limit turns an operation that never answers into a failure instead of a hanging
        // test run.
        EXPECT_EQ(completesWithin(30s, [&] { return requirement.call(protocol, file); }), ApiReturnState::Error);
        // The managed configuration is asked for without that check; the scripted session has no reply for it.
        const size_t expected = sent + (QByteArray(requirement.name) == "downloadConfig" ? 1 : 0);
        EXPECT_EQ(session.requests().size(), expected) << "no request without a customer and a library";
    }
    // A refused upload must leave the user's local file where it was.
    EXPECT_TRUE(QFile::exists(file));

    // Version 2 signs in through the login manager: these answer at once, sending nothing.
    const size_t sent = session.requests().size();
    // None marks these as neither success nor failure, unlike the Error of the operations above.
    EXPECT_EQ(protocol.login().state, ApiReturnState::None);
    EXPECT_EQ(protocol.networkLogin().state, ApiReturnState::None);
    protocol.setUserID("RROE");
    protocol.setLoginID("RROE", "pw");
    EXPECT_EQ(session.requests().size(), sent);
}

// A subclass's operations answer wherever the class calls its own: the entry
// points reach the builders, the permission questions and the profile
// operations through the object.
class OverridingClient : public RestApiVersion2 {
public:
    using RestApiVersion2::RestApiVersion2;
    // Operation names in the order they were called; the tests compare the whole list, so an
    // extra, missing or reordered call fails.
    QStringList calls;

    AllowedResult isNewVersionAllowed(const QString&) override
    {
        calls << "isNewVersionAllowed";
        // Answers that a new version is allowed, so the upload goes on past the permission
        // question to the steps that are to be observed.
        return {ApiReturnState::Success, true, {}, {}};
    }
    AllowedWithMessageResult addContentOperationAllowed(const QString&) override
    {
        calls << "addContentOperationAllowed";
        return {ApiReturnState::Success, true, {}, {}, {}};
    }
    // The added "!" leaves a trace in the text, showing whether a returned message went through
    // this step.
    QString limitstringLength(const QString& name) override
    {
        calls << "limitstringLength";
        return name + "!";
    }
    // Records the call and leaves the profile as it is, so the file's dates have no part in the
    // test.
    void updateFileDates(const QString&, QJsonObject&) override { calls << "updateFileDates"; }
    // Records the call and then lets the class do its work, because the real new-version builder
    // needs a real profile to send.
    QJsonObject formProfileData(const QJsonObject& received, const QJsonObject& own) override
    {
        calls << "formProfileData";
        return RestApiVersion2::formProfileData(received, own);
    }
    // Replaces the builder, so no request is needed. It calls limitstringLength itself, which is
    // why that name follows its own in the list and the message ends in "!".
    CheckInResult createNewDocument(const QString&, const QString&, const QString&, const QString&, bool,
                                    const QString&, const DocumentProfile&, const QString& fileDescription,
                                    const QString&, const QString&, const QString&, qint64,
                                    const std::shared_ptr<const OpenedFile>&, const QString&, bool) override
    {
        calls << "createNewDocument";
        return {ApiReturnState::Success, true, "LIB!1.1", limitstringLength(fileDescription), {}, {}};
    }
    // Returns the description it was given unchanged, so the test can see what the entry point
    // derived from the file name.
    StatusMessageResult replace(const QString&, const QString&, const QString&, bool, const DocumentProfile&,
                                const QString& fileDescription, const QString&, const QString&, const QString&, qint64,
                                const std::shared_ptr<const OpenedFile>&, const QString&) override
    {
        calls << "replace";
        return {ApiReturnState::Success, true, fileDescription, {}, {}};
    }
    // The id LIB!2.1 differs from that of createNewDocument, so the result shows which of the two
    // was reached.
    CheckInResult upload(const QString&, const QString&, const QString&, const QString& fileDescription,
                         const EmailMetaData&, const std::shared_ptr<const OpenedFile>&, const QString&,
                         const QString&, const QString&, const QString&, qint64) override
    {
        calls << "upload";
        return {ApiReturnState::Success, true, "LIB!2.1", fileDescription, {}, {}};
    }
};

TEST_F(RestV2Binding, TheEntryPointsCallTheObjectsOwnOperations)
{
    const auto client = makeClient<OverridingClient>();
    // The name carries a number and version in brackets. The entry points must cut both that and
    // the extension, leaving "Report" as the description.
    const QString file = CorvaneTest::currentHome().home() + "/Report (1234.v2).docx";
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.close();
    RestApiProtocol& protocol = *client;
    const DocumentProfile carried{{"doc_profile", QJsonObject{{"comment", "c"}}}};

    // "Report" comes from the file name and "!" from the overridden limitstringLength, so this one
    // value proves both steps.
    EXPECT_EQ(protocol.uploadAsNewDocument(kFolder, {}, file, {}, false, {}, {}, true).message, "Report!");
    EXPECT_EQ(protocol.replaceOriginal(kDoc, file, {}, true, {}, {}).message, "Report");
    EXPECT_EQ(protocol.uploadEML(kFolder, file, {}, {}, {}).checkInDocID, "LIB!2.1");
    // Both uploads into a folder ask for permission before they build anything, while
    // replaceOriginal goes straight to replace without a permission question.
    EXPECT_EQ(client->calls, (QStringList{"addContentOperationAllowed", "createNewDocument", "limitstringLength",
                                          "replace", "addContentOperationAllowed", "upload"}));

    // The new-version builder of the class itself, on the scripted session.
    client->calls.clear();
    // Has to be queued before the upload starts, as this path really sends a request. The new id
    // it returns supplies the version in the message.
    session.enqueue(ScriptedURLSession::Reply::json(201, R"({"data":{"id":"LIB!1234.3"}})"));
    const NewVersionResult version = completesWithin(30s, [&] {
        return protocol.uploadDocumentAsNewVersion(kDoc, file, {}, false, {}, carried, true);
    });
    // Number, version and library come from the returned id LIB!1234.3. The name has no "!", so
    // the message uses the description as it was before limitstringLength.
    EXPECT_EQ(version.message, "#1234.v3 | LIB | Report");
    // Permission comes first, then the name is limited, the profile is formed and finally the
    // dates are put into it.
    EXPECT_EQ(client->calls,
              (QStringList{"isNewVersionAllowed", "limitstringLength", "formProfileData", "updateFileDates"}));
}

// A stand-in's own initialize() runs when the client is made, in place of the
// discovery of the class.
class OwnInitialize : public RestApiVersion2 {
public:
    using RestApiVersion2::RestApiVersion2;
    // A counter instead of a flag, so a second run would show up too.
    int initialized = 0;

    bool initialize(SessionProtocol&) override
    {
        ++initialized;
        // Reports failure, yet making the client still has to hand back an object.
        return false;
    }
};

TEST_F(RestV2Binding, MakingAClientRunsTheInitializeOfItsOwnClass)
{
    // In C++ a virtual call from a base constructor does not reach the derived override, so
    // initialize can run as the subclass's own only once the object is complete.
    const auto client = RestApiVersion2::make<OwnInitialize>(session);

    EXPECT_EQ(client->initialized, 1);
    // No request at all shows that the class's discovery was replaced, not merely followed by the
    // override.
    EXPECT_TRUE(session.requests().empty());
    // Nothing else supplies the customer and library, so the client remains unbound.
    EXPECT_FALSE(client->validateParams());
}

}  // namespace
