/*
 * Tests NTLM on the server's two sign-in addresses over HTTP, for the code flow and the token
 * flow. Full handshakes are left to libcurl through ntlmGet(), while single hand-made messages
 * show what the server sends at each step. The fixture turns NTLM on and selects the form mode, so
 * a request that gets through ends at the sign-in page and a refused one at 401. The server's list
 * of attempts shows which names it read and how it judged them.
 */
#include "NtlmMessages.h"
#include "ServerTest.h"

#include <QJsonArray>

namespace {

using TestServer::Ntlm::littleEndian;

// The code challenge is any fixed text, because no test here exchanges the code for tokens.
const QString kCodeFlowPath = QStringLiteral(
    "/auth/oauth2/authorize?client_id=VellforMac&scope=user&code_challenge=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ"
    "&code_challenge_method=S256&response_type=code&redirect_uri=http://127.0.0.1:17871/callback&state=vfm1ntlm");
const QString kTokenFlowPath = QStringLiteral("/login/oauth2/authorize?client_id=VellforMac&scope=user&response_type=token");

// A Type 1 message as libcurl sends it.
const QByteArray kNegotiate = QByteArray::fromBase64("TlRMTVNTUAABAAAABoIIAAAAAAAAAAAAAAAAAAAAAAA=");

// Gives an empty array for a bare "NTLM", which lacks the space, and for a reply without the
// header.
QByteArray type2Of(const HttpResponse& reply)
{
    const QByteArray header = reply.header("WWW-Authenticate");
    return header.startsWith("NTLM ") ? QByteArray::fromBase64(header.mid(5)) : QByteArray();
}

// The AV pairs of a Type 2 message's target info, by id.
QMap<quint16, QByteArray> targetInfoOf(const QByteArray& type2)
{
    // The message holds the target info's length at 40 and its offset at 44.
    const quint16 length = quint16(littleEndian(type2, 40, 2));
    const QByteArray info = type2.mid(littleEndian(type2, 44, 4), length);
    QMap<quint16, QByteArray> pairs;
    // Each turn needs 4 bytes for id and length and moves on by those plus the value: a pair with
    // 8 bytes at 0 puts the next one at 12. The end marker is stored as well, under id 0 with an
    // empty value, so a test can ask for it. A length that runs past the end gives a shortened
    // value and ends the loop.
    for (qsizetype at = 0; at + 4 <= info.size();) {
        const quint16 id = quint16(littleEndian(info, at, 2));
        const quint16 size = quint16(littleEndian(info, at + 2, 2));
        pairs.insert(id, info.mid(at + 4, size));
        at += 4 + size;
    }
    return pairs;
}

class NtlmTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        ASSERT_TRUE(server.setSwitches({{"ntlm", "on"}, {"authorize_mode", "form"}}));
    }

    // Sends one message in one request, without a handshake, so the server's direct answer can be
    // looked at.
    HttpResponse withAuthorization(const QString& path, const QByteArray& message)
    {
        return client.send("GET", path, {"Authorization: NTLM " + message.toBase64()});
    }
};

// The domain and user are the names expected in the server's record, spelled as the client sent
// them.
struct Credentials {
    const char* name;
    const char* userAndPassword;
    long status;
    const char* domain;
    const char* user;
    bool accepted;
};

void PrintTo(const Credentials& credentials, std::ostream* out) { *out << credentials.name; }

class NtlmCredentialsTest : public NtlmTest, public testing::WithParamInterface<Credentials> {};

TEST_P(NtlmCredentialsTest, LibcurlHandshakeIsJudgedAndRecorded)
{
    const Credentials& given = GetParam();
    const HttpResponse reply = client.ntlmGet(kCodeFlowPath, given.userAndPassword);
    EXPECT_EQ(reply.status, given.status);
    // The user name field is on the sign-in page, so it tells the page from the HTML body of a
    // refusal.
    EXPECT_EQ(reply.body.contains("id=\"username\""), given.accepted);

    const QJsonArray attempts = server.ntlmAttempts();
    // A handshake takes several requests but counts as one attempt, recorded when the client's
    // answer is judged.
    ASSERT_EQ(attempts.size(), 1);
    const QJsonObject attempt = attempts.first().toObject();
    EXPECT_EQ(attempt.value("domain").toString(), given.domain);
    EXPECT_EQ(attempt.value("user").toString(), given.user);
    // libcurl chooses the workstation name, so the test can only ask that there is one.
    EXPECT_FALSE(attempt.value("workstation").toString().isEmpty());
    EXPECT_EQ(attempt.value("accepted").toBool(), given.accepted);
}

// The lower-case row passes although the domain's case enters the key, since both sides compute
// with the spelling in the message. The last row has the right user and password, but its domain
// is not the server's.
INSTANTIATE_TEST_SUITE_P(Cases, NtlmCredentialsTest,
                         testing::Values(Credentials{"right", "CORP\\JDOE:jane-secret", 200, "CORP", "JDOE", true},
                                         Credentials{"lower_case_names", "corp\\rroe:richard-secret", 200, "corp", "rroe", true},
                                         Credentials{"wrong_password", "CORP\\JDOE:richard-secret", 401, "CORP", "JDOE", false},
                                         Credentials{"unknown_user", "CORP\\NOBODY:jane-secret", 401, "CORP", "NOBODY", false},
                                         Credentials{"other_domain", "OTHER\\JDOE:jane-secret", 401, "OTHER", "JDOE", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NtlmTest, TokenFlowAnswersAsUsualOnceAuthenticated)
{
    // Changes the mode alone; NTLM stays on from the set-up, as the 401 at the end shows.
    ASSERT_TRUE(server.setSwitches({{"authorize_mode", "auto"}}));
    const HttpResponse reply = client.ntlmGet(kTokenFlowPath, "CORP\\RROE:richard-secret");
    EXPECT_EQ(reply.status, 302);
    EXPECT_TRUE(reply.header("Location").contains("/login/oauth2/success#access_token="));
    // The earlier handshake does not carry over to a later request without credentials.
    EXPECT_EQ(client.get(kTokenFlowPath).status, 401);
}

TEST_F(NtlmTest, ChallengesWithoutAndAfterANegotiateMessage)
{
    const HttpResponse bare = client.get(kCodeFlowPath);
    EXPECT_EQ(bare.status, 401);
    // Without a message from the client there is no challenge yet, just the name of the scheme.
    EXPECT_EQ(bare.header("WWW-Authenticate"), "NTLM");
    EXPECT_TRUE(bare.header("Content-Type").startsWith("text/html"));
    EXPECT_FALSE(bare.body.isEmpty());

    const QByteArray first = type2Of(withAuthorization(kCodeFlowPath, kNegotiate));
    const QByteArray second = type2Of(withAuthorization(kTokenFlowPath, kNegotiate));
    // The reads below go as far as byte 47, so the test stops here if the message is too short.
    ASSERT_GE(first.size(), 56);
    EXPECT_TRUE(first.startsWith(QByteArray("NTLMSSP\0\2\0\0\0", 12)));
    // The flags lie at offset 20, right before the challenge at 24.
    const quint32 flags = littleEndian(first, 20, 4);
    for (const quint32 flag : {0x1u, 0x80000u, 0x800000u})  // Unicode, extended session security, target info
        EXPECT_TRUE(flags & flag) << std::hex << flag;
    // Two negotiate messages must not get the same challenge, or an old answer could be used
    // again.
    EXPECT_NE(first.mid(24, 8), second.mid(24, 8));

    const QMap<quint16, QByteArray> info = targetInfoOf(first);
    EXPECT_EQ(info.value(2), QByteArray("C\0O\0R\0P\0", 8));
    // The time changes from run to run, so its size alone is checked.
    EXPECT_EQ(info.value(7).size(), 8);
    EXPECT_TRUE(info.contains(0));

    // An unreadable message is treated like none at all. Neither it nor the two negotiate messages
    // count as attempts.
    EXPECT_EQ(withAuthorization(kCodeFlowPath, "not an NTLM message").header("WWW-Authenticate"), "NTLM");
    EXPECT_TRUE(server.ntlmAttempts().isEmpty());
}

TEST_F(NtlmTest, SwitchOffAsksForNothingAndResetForgetsTheAttempts)
{
    // A refused sign-in comes first, so that the reset has an attempt to forget.
    ASSERT_EQ(client.ntlmGet(kCodeFlowPath, "CORP\\JDOE:wrong").status, 401);
    ASSERT_EQ(server.ntlmAttempts().size(), 1);
    server.control("POST", "/_test/reset");
    EXPECT_TRUE(server.ntlmAttempts().isEmpty());

    // The reset also put the switches back: the request is approved at once with a redirect,
    // without NTLM and without the form.
    const HttpResponse plain = client.get(kCodeFlowPath);
    EXPECT_EQ(plain.status, 302);
    EXPECT_FALSE(plain.hasHeader("WWW-Authenticate"));
    // The client is ready to use NTLM but is never asked, so nothing is recorded.
    const HttpResponse offered = client.ntlmGet(kTokenFlowPath, "CORP\\JDOE:jane-secret");
    EXPECT_EQ(offered.status, 302);
    EXPECT_FALSE(offered.hasHeader("WWW-Authenticate"));
    EXPECT_TRUE(server.ntlmAttempts().isEmpty());
}

}  // namespace
