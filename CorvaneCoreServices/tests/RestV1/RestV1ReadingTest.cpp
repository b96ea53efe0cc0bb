/*
 * Checks how the version-1 client reads the JSON of 200 replies, member by member, on a scripted
 * session in place of a server. A test queues its reply bodies first and then calls the client,
 * which gets them in the order they were queued, so calls and replies must match in number and
 * order. The bodies probe the edges of the reading: wrong types, missing members, unknown words
 * and odd numbers.
 */
#include "RestV1ScriptedTest.h"

#include <QJsonDocument>

namespace {

using Reply = ScriptedURLSession::Reply;

class RestV1Reading : public ScriptedV1Test {
protected:
    // The next reply: a 200 whose body is this JSON text.
    void answer(const char* body) { session.enqueue(Reply::json(200, body)); }
};

// %1 takes the access word and %2 further members, which have to bring their own leading comma;
// with an empty %2 the JSON is still valid.
constexpr const char* kCheckedOut = R"({"data":{"is_checked_out":true,"name":"Report","in_use":true,"extension":"docx",)"
                                    R"("access":"%1","operator":"JDOE","author":"RROE","custom1":"SMITH"%2}})";

QByteArray checkedOutBody(const char* access, const char* more)
{
    // The two-argument arg() fills both places in one pass, so a %2 inside the first text would
    // not be replaced.
    return QString::fromUtf8(kCheckedOut).arg(QString::fromUtf8(access), QString::fromUtf8(more)).toUtf8();
}

// Neither operator nor author stands in for a missing in_use_by: both are filled here, yet InUseBy
// stays empty.
TEST_F(RestV1Reading, InUseWithoutHolderIsStillASuccess)
{
    session.enqueue(Reply::json(200, checkedOutBody("read", "")));
    const CheckedOutResult result = call([&] { return client->isDocumentCheckedOut("LIB!1234.2"); });
    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_TRUE(result.IsInUse);
    EXPECT_TRUE(result.InUseBy.isEmpty());
    EXPECT_EQ(result.access, Access_Level::readOnly);
    EXPECT_EQ(result.author, "RROE");
    EXPECT_EQ(result.docProfile.value("custom1").toString(), "SMITH");
}

// Case counts, so READ is not taken for read. The unknown word does not cost this query its
// success, unlike access_level in getACLAndDefaultSecurity(). The holder's id keeps the letters it
// came in.
TEST_F(RestV1Reading, AccessInOtherLettersIsUnknown)
{
    session.enqueue(Reply::json(200, checkedOutBody("READ", R"(,"in_use_by":"jdoe")")));
    const CheckedOutResult result = call([&] { return client->isDocumentCheckedOut("LIB!1234.2"); });
    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(result.access, Access_Level::unknown);
    EXPECT_EQ(result.InUseBy, "jdoe");
    EXPECT_TRUE(result.InUseByDescription.isEmpty());
}

TEST_F(RestV1Reading, AccessLevelsAreMatchedExactly)
{
    // nullopt marks a word the client does not know, for which None, a false status and unknown
    // are expected. Full_Access differs from full_access in case alone.
    const std::pair<const char*, std::optional<Access_Level>> levels[] = {
        {"full_access", Access_Level::fullAccess}, {"read_write", Access_Level::readWrite},
        {"no_access", Access_Level::no_Access},    {"owner", std::nullopt},
        {"Full_Access", std::nullopt},
    };
    for (const auto& [text, level] : levels) {
        session.enqueue(Reply::json(200, QStringLiteral(R"({"data":{"access_level":"%1"}})").arg(text).toUtf8()));
        const ACLAndDefaultSecurityResult result = call([&] { return client->getACLAndDefaultSecurity("LIB!1.1"); });
        EXPECT_EQ(result.state, level ? ApiReturnState::Success : ApiReturnState::None) << text;
        EXPECT_EQ(result.status, level.has_value()) << text;
        EXPECT_EQ(result.accessLevel, level.value_or(Access_Level::unknown)) << text;
        // The replies say nothing of default security, so this is the value a result has without
        // it, for known and unknown levels alike.
        EXPECT_EQ(result.defaultSecurity, Default_Security::privateAccess) << text;
    }
}

TEST_F(RestV1Reading, FolderIdIsTheLastFolderOnThePath)
{
    // The inner array is the path. Neither the folder object outside it nor the text "x" within it
    // stops the walk, which passes LIB!77 and ends with LIB!78.
    answer(R"({"data":[{"id":"LIB!1","wstype":"folder"},[{"id":"LIB!1","wstype":"workspace"},"x",)"
           R"({"id":"LIB!77","wstype":"folder"},{"id":"LIB!78","wstype":"folder"}]]})");
    const FolderIDResult result = call([&] { return client->getFolderID("LIB!1234.2"); });
    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_TRUE(result.status);
    EXPECT_EQ(result.folderID, "LIB!78");
}

// An object whose id is not a text stops the walk, unlike the plain text "x" above, which is
// passed over. LIB!77 was found before the stop and is kept; LIB!79 comes after it and is not
// reached.
TEST_F(RestV1Reading, AnEntryWithoutItsTextsEndsTheWalkKeepingAnEarlierFolder)
{
    answer(R"({"data":[[{"id":"LIB!77","wstype":"folder"},{"id":78,"wstype":"folder"},{"id":"LIB!79","wstype":"folder"}]]})");
    const FolderIDResult result = call([&] { return client->getFolderID("LIB!1234.2"); });
    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_EQ(result.folderID, "LIB!77");
}

TEST_F(RestV1Reading, FolderPathNamesTheWorkspaceElseTheLibrary)
{
    // An empty workspace_name counts as none, so the first reply gives the library LIB and the
    // second the workspace Smith.
    answer(R"({"data":{"name":"Matters","workspace_name":"","database":"LIB"}})");
    answer(R"({"data":{"name":"Matters","workspace_name":"Smith","database":"LIB"}})");
    EXPECT_EQ(call([&] { return client->getFolderPath("LIB!77"); }).folderPath, "//LIB/.../Matters");
    EXPECT_EQ(call([&] { return client->getFolderPath("LIB!77"); }).folderPath, "//Smith/.../Matters");
}

TEST_F(RestV1Reading, EditDateAndSizeKeepTheCallsTimeUnlessBothAreRead)
{
    // The first three sizes are a fraction, a negative number and a text, and each leaves the size
    // at 0. The last row has a good size, 2 to the power of 53, and an unreadable date: the size
    // is kept, but the state is still None.
    const struct {
        const char* body;
        ApiReturnState state;
        std::uint64_t size;
    } cases[] = {
        {R"({"data":{"size":12.5,"edit_date":"2024-01-02T03:04:05+0000"}})", ApiReturnState::None, 0},
        {R"({"data":{"size":-3,"edit_date":"2024-01-02T03:04:05+0000"}})", ApiReturnState::None, 0},
        {R"({"data":{"size":"12","edit_date":"2024-01-02T03:04:05+0000"}})", ApiReturnState::None, 0},
        {R"({"data":{"size":9007199254740992,"edit_date":"yesterday"}})", ApiReturnState::None, 9007199254740992},
    };
    for (const auto& row : cases) {
        answer(row.body);
        // Taken before the call, as the result's date starts out as the current time. The readable
        // 2024 date of the first three rows would fall before this moment, so the check shows that
        // it is dropped along with the bad size.
        const QDateTime before = QDateTime::currentDateTime();
        const EditDateAndSizeResult result = call([&] { return client->getDocumentEditDateAndSize("LIB!1.1"); });
        EXPECT_EQ(result.state, row.state) << row.body;
        EXPECT_EQ(result.originalDocSize, row.size) << row.body;
        EXPECT_GE(result.editDate, before) << row.body;
        EXPECT_LE(result.editDate, QDateTime::currentDateTime()) << row.body;
    }
    answer(R"({"data":{"size":4096,"edit_date":"2024-01-02T03:04:05+0000"}})");
    const EditDateAndSizeResult read = call([&] { return client->getDocumentEditDateAndSize("LIB!1.1"); });
    EXPECT_EQ(read.state, ApiReturnState::Success);
    EXPECT_EQ(read.originalDocSize, 4096u);
    // Compared in UTC, so the outcome does not depend on the time zone in which the client gives
    // the date.
    EXPECT_EQ(read.editDate.toUTC(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

TEST_F(RestV1Reading, LibrariesAreTheElementsWithATextId)
{
    // An object without an id, a bare number and a numeric id are passed over without failing the
    // query. An empty list, by contrast, gives None.
    answer(R"({"data":[{"id":"LIB"},{"name":"x"},5,{"id":7},{"id":"ARCHIVE"}]})");
    answer(R"({"data":[]})");
    const DatabaseListResult some = call([&] { return client->getDatabases(); });
    EXPECT_EQ(some.state, ApiReturnState::Success);
    EXPECT_EQ(some.databases, (QStringList{"LIB", "ARCHIVE"}));
    const DatabaseListResult none = call([&] { return client->getDatabases(); });
    EXPECT_EQ(none.state, ApiReturnState::None);
    EXPECT_TRUE(none.databases.isEmpty());
}

TEST_F(RestV1Reading, NewVersionAndUnlockReadOnlyTheirOwnFlag)
{
    // Both queries get the same body. The first finds no create_new_version in it and gives None
    // instead of a refusal; the second finds its unlock flag.
    answer(R"({"data":{"unlock":true}})");
    answer(R"({"data":{"unlock":true}})");
    EXPECT_EQ(call([&] { return client->isNewVersionAllowed("LIB!1.1"); }).state, ApiReturnState::None);
    const AllowedResult unlock = call([&] { return client->isUnLockAllowed("LIB!1.1"); });
    EXPECT_EQ(unlock.state, ApiReturnState::Success);
    EXPECT_TRUE(unlock.allowed);
}

}  // namespace
