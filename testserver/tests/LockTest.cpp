/*
 * Drives the test server's check-out, lock, unlock and history routes over HTTP as two users, Jane
 * and Richard. The fixture signs both in before a test starts and keeps their tokens, so a test
 * picks the acting user by the token it hands to the helpers. What a request did is then read back
 * from two sides: the replies users get, and the document state from the server's control route.
 * Public routes name a version, as in LIB!1234.2, while the control route takes the document
 * without one, as in LIB!1234.
 */
#include "ServerTest.h"

#include <QJsonArray>

namespace {

class LockTest : public ServerTest {
protected:
    // The sign-ins need the server and client of the base fixture, so its set-up comes first. A
    // fatal failure in this function keeps gtest from running the test body, so no test starts
    // with an empty token.
    void SetUp() override
    {
        ServerTest::SetUp();
        jane = signInJane();
        richard = signInRichard();
        ASSERT_FALSE(jane.isEmpty());
        ASSERT_FALSE(richard.isEmpty());
    }

    // The path is relative to the library. GET and DELETE requests carry a body too, "{}" unless
    // the caller gives another.
    HttpResponse act(const QByteArray& method, const QString& path, const QString& token, const QByteArray& body = "{}")
    {
        return client.send(method, libraryPath(path),
                           {"X-Auth-Token: " + token.toUtf8(), "Content-Type: application/json", "Accept: application/json"},
                           body);
    }

    HttpResponse checkOut(const QString& id, const QString& token)
    {
        return act("POST", "/documents/" + id + "/checkout", token,
                   R"({"comments":"Checkout on Mac","appname":"Vell for Mac","due_date":"2024-03-05T14:07:09+01:00"})");
    }

    // The user asked about travels in the body of the GET and the asking user in the token, so one
    // user can ask for the other's list. A reply without a "data" array reads as an empty list.
    QJsonArray checkedOutBy(const QString& user, const QString& token)
    {
        return act("GET", "/documents/checkout", token, "{\"user\":\"" + user.toUtf8() + "\"}").json().value("data").toArray();
    }

    QJsonObject state(const QString& id) { return server.control("GET", "/_test/documents/" + id).value("data").toObject(); }

    QString jane;
    QString richard;
};

TEST_F(LockTest, CheckOutLocksTheDocumentForOneUser)
{
    // Jane checks out version 2, but the holder is read back from the document as a whole.
    const HttpResponse reply = checkOut("LIB!1234.2", jane);
    ASSERT_EQ(reply.status, 200);
    // The reply to a check-out is the file's content itself, not JSON; the file name comes in the
    // header.
    EXPECT_EQ(reply.body, "Report version 2\n");
    EXPECT_EQ(reply.header("Content-Disposition"), "attachment; filename=\"Report.docx\"");
    EXPECT_EQ(state("LIB!1234").value("checked_out_by").toString(), "JDOE");
    EXPECT_EQ(state("LIB!1234").value("check_out").toObject().value("comments").toString(), "Checkout on Mac");

    // Richard may still read the profile while Jane holds the document, and it tells him who has
    // it.
    const QJsonObject profile = act("GET", "/documents/LIB!1234.2", richard).json().value("data").toObject();
    EXPECT_TRUE(profile.value("is_checked_out").toBool());
    EXPECT_TRUE(profile.value("is_in_use").toBool());
    EXPECT_EQ(profile.value("in_use_by").toString(), "JDOE");
    EXPECT_EQ(profile.value("in_use_by_description").toString(), "Jane Doe");

    // The holder shuts the other user out on three routes: check-out, lock and unlock each answer
    // 403. The state read afterwards shows that none of these attempts moved the document away
    // from Jane.
    const HttpResponse refused = checkOut("LIB!1234.2", richard);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.json().value("error").toObject().value("code").toString(), "E403");
    EXPECT_EQ(act("POST", "/documents/LIB!1234.2/lock", richard).status, 403);
    EXPECT_EQ(act("DELETE", "/documents/LIB!1234.2/lock", richard).status, 403);
    EXPECT_EQ(state("LIB!1234").value("checked_out_by").toString(), "JDOE");

    // Checking out again is no conflict for the user who already holds the document.
    EXPECT_EQ(checkOut("LIB!1234.2", jane).status, 200);
}

TEST_F(LockTest, CheckedOutListShowsTheUsersDocuments)
{
    // The list is empty beforehand, so the entry found below must come from this check-out.
    EXPECT_TRUE(checkedOutBy("JDOE", jane).isEmpty());
    ASSERT_EQ(checkOut("LIB!4711.1", jane).status, 200);
    // The comparison is exact: one entry with these four members and no others. The order of
    // members in a QJsonObject does not matter.
    EXPECT_EQ(checkedOutBy("JDOE", jane),
              (QJsonArray{QJsonObject{{"name", "Budget"}, {"extension", "xlsx"}, {"document_number", 4711}, {"version", 1}}}));
    // Jane's own token gets an empty list here, so the list follows the user named in the body and
    // not the one who asks.
    EXPECT_TRUE(checkedOutBy("RROE", jane).isEmpty());
}

TEST_F(LockTest, UnlockByTheHolderChecksTheDocumentBackIn)
{
    ASSERT_EQ(checkOut("LIB!4711.1", jane).status, 200);
    // No lock was posted before; deleting the lock also ends a plain check-out. Richard's
    // check-out at the end proves that the document is free again.
    EXPECT_EQ(act("DELETE", "/documents/LIB!4711.1/lock", jane).status, 200);
    EXPECT_TRUE(state("LIB!4711").value("checked_out_by").toString().isEmpty());
    EXPECT_TRUE(checkedOutBy("JDOE", jane).isEmpty());
    EXPECT_EQ(checkOut("LIB!4711.1", richard).status, 200);
}

TEST_F(LockTest, LockAndUnlockChangeTheLockState)
{
    // A lock is kept in "locked_by", apart from the "checked_out_by" of a check-out, yet it
    // refuses another user's check-out in the same way.
    ASSERT_EQ(act("POST", "/documents/LIB!1234.1/lock", richard).status, 200);
    EXPECT_EQ(state("LIB!1234").value("locked_by").toString(), "RROE");
    EXPECT_EQ(checkOut("LIB!1234.1", jane).status, 403);
    ASSERT_EQ(act("DELETE", "/documents/LIB!1234.1/lock", richard).status, 200);
    EXPECT_TRUE(state("LIB!1234").value("locked_by").toString().isEmpty());
}

TEST_F(LockTest, ALockIsACheckOutToItsHolder)
{
    ASSERT_EQ(act("POST", "/documents/LIB!1234.1/lock", richard).status, 200);
    const QJsonObject profile = act("GET", "/documents/LIB!1234.1", jane).json().value("data").toObject();
    EXPECT_TRUE(profile.value("is_checked_out").toBool());
    EXPECT_EQ(profile.value("in_use_by").toString(), "RROE");
    // The lock was placed through version 1, but the list names version 2.
    EXPECT_EQ(checkedOutBy("RROE", jane),
              (QJsonArray{QJsonObject{{"name", "Report"}, {"extension", "docx"}, {"document_number", 1234}, {"version", 2}}}));
    EXPECT_TRUE(checkedOutBy("JDOE", jane).isEmpty());

    ASSERT_EQ(act("DELETE", "/documents/LIB!1234.1/lock", richard).status, 200);
    // Removing the lock has to clear both views, the profile and the holder's list.
    EXPECT_FALSE(act("GET", "/documents/LIB!1234.1", jane).json().value("data").toObject().value("is_checked_out").toBool());
    EXPECT_TRUE(checkedOutBy("RROE", jane).isEmpty());
}

TEST_F(LockTest, ReadOnlyDocumentCannotBeCheckedOutOrUnlocked)
{
    // No step here locks the document first, so the 403 does not come from another user holding
    // it.
    EXPECT_EQ(checkOut("LIB!4800.1", jane).status, 403);
    EXPECT_EQ(act("DELETE", "/documents/LIB!4800.1/lock", jane).status, 403);
}

TEST_F(LockTest, PrintHistoryIsRecorded)
{
    const QByteArray audit = R"({
    "audit": {
        "activity": "print",
        "activity_code": 10,
        "application_name": "Corvane Application Integration"
    }
})";
    // The entry is posted through version 2 and read back from the document. Exactly one entry is
    // expected, so the history must be empty when the test starts.
    EXPECT_EQ(act("POST", "/documents/LIB!1234.2/history", jane, audit).status, 200);
    const QJsonArray history = state("LIB!1234").value("history").toArray();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].toObject().value("activity_code").toInt(), 10);
}

}  // namespace
