/*
 * Checks the NTLM message code and the authentication gate directly, without HTTP or a real
 * client. Helpers build Type 3 messages byte by byte and compute NTLMv2 responses, so a test can
 * alter a single input. The first tests cover key derivation, verification, parsing and the Type 2
 * message against fixed values. The last one takes a gate through the handshake: a negotiate
 * message gets a challenge, and the answer to it must come on the same connection. There an empty
 * optional means that the request may pass, and a reply means that it was refused.
 */
#include "NtlmAuthentication.h"
#include "NtlmMessages.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QStringEncoder>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace TestServer;

// Each UTF-16 unit becomes two bytes with the low one first, without a byte order mark, so "CORP"
// gives 8 bytes.
QByteArray utf16le(const QString& text) { return QStringEncoder(QStringConverter::Utf16LE).encode(text); }

// Gives the low `size` bytes of the value, at most 4: le(3, 2) is 03 00. The buffer may start
// uninitialized because qToLittleEndian writes all four bytes before the cut.
QByteArray le(quint32 value, int size)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes.left(size);
}

// A Type 3 message laid out as clients send it, without version and MIC.
QByteArray type3(const QByteArray& domain, const QByteArray& user, const QByteArray& workstation,
                 const QByteArray& ntResponse, bool unicode = true)
{
    // The explicit length 8 keeps the NUL that ends the signature; without it the text would stop
    // at seven bytes.
    QByteArray header = QByteArray("NTLMSSP\0", 8) + le(3, 4);
    QByteArray payload;
    // LM response, NT response, domain, user, workstation and session key.
    for (const QByteArray& field : {QByteArray(), ntResponse, domain, user, workstation, QByteArray()}) {
        // Each field gets an 8-byte descriptor: length, allocated length and offset. Offsets start
        // at 64, the size of the finished header: 12 bytes of signature and type, 6 x 8 of
        // descriptors and 4 of flags. With a 2-byte NT response and the domain "CORP" in UTF-16,
        // the domain lies at 66 and the user name at 74.
        header += le(quint32(field.size()), 2) + le(quint32(field.size()), 2) + le(quint32(64 + payload.size()), 4);
        payload += field;
    }
    // The two flag values differ in their lowest two bits: bit 0 announces Unicode names, bit 1
    // OEM names. The flags are the last header field, at offset 60.
    return header + le(unicode ? 0xa2888205u : 0xa2888206u, 4) + payload;
}

// Names always go out as UTF-16 here, and the workstation is fixed to "WS1", which the gate test
// looks for in the recorded attempts.
QByteArray type3(const QString& domain, const QString& user, const QByteArray& ntResponse)
{
    return type3(utf16le(domain), utf16le(user), utf16le("WS1"), ntResponse);
}

// The NTLMv2 example of the protocol's documentation: user "User", domain "Domain",
// password "Password", time 0, client challenge 8 x 0xaa, target info "Domain" and "Server".
const QByteArray kExampleChallenge = QByteArray::fromHex("0123456789abcdef");
// The first 16 bytes are the proof and the rest is the blob it covers; clientResponse() keeps the
// blob and replaces the proof.
const QByteArray kExampleResponse = QByteArray::fromHex(
    "68cd0ab851e51c96aabc927bebef6a1c"
    "0101000000000000" "0000000000000000" "aaaaaaaaaaaaaaaa" "00000000"
    "02000c0044006f006d00610069006e00" "01000c00530065007200760065007200" "00000000" "00000000");

// NTProofStr || blob for `challenge`, as a client computes it.
QByteArray clientResponse(const QByteArray& challenge, const QString& user, const QString& domain, const QString& password)
{
    // The blob is the example's own, with its time of 0, so the answers in the gate tests are
    // accepted without a current time in them.
    const QByteArray blob = kExampleResponse.mid(16);
    // The HMAC takes the message first and the key second. ntowfV2() wants password, user, domain,
    // another order than this function's parameters; as all three are strings, a mix-up would
    // still compile.
    const QByteArray proof = QMessageAuthenticationCode::hash(challenge + blob, Ntlm::ntowfV2(password, user, domain),
                                                              QCryptographicHash::Md5);
    return proof + blob;
}

// Pins the key on its own, so that a wrong key can be told from a wrong proof when rows of the
// verification test fail.
TEST(NtlmMessages, NtowfV2MatchesTheDocumentedExample)
{
    EXPECT_EQ(Ntlm::ntowfV2("Password", "User", "Domain").toHex(), "0cf446880e611facb7821b2f543912ed");
}

// User, domain and response go into the message as the client's claim; password and challenge are
// what the verifying side holds.
struct Verification {
    const char* name;
    const char* user;
    const char* domain;
    const char* password;
    QByteArray challenge;
    QByteArray ntResponse;
    bool verifies;
};

// gtest finds this overload through the type's namespace and prints the row's name instead of its
// raw bytes.
void PrintTo(const Verification& row, std::ostream* out) { *out << row.name; }

class NtlmVerification : public testing::TestWithParam<Verification> {};

TEST_P(NtlmVerification, JudgesTheDocumentedResponse)
{
    // The key is derived from the names in the parsed message, so a row changes it by changing the
    // claimed user or domain.
    const Verification& row = GetParam();
    const auto message = Ntlm::parseAuthenticate(type3(row.domain, row.user, row.ntResponse));
    ASSERT_TRUE(message);
    EXPECT_EQ(Ntlm::verifiesV2(*message, row.challenge, row.password), row.verifies);
}

// The user name is upper-cased for the key, so "USER" still fits the response made for "User"; the
// domain enters as written, so "DOMAIN" does not. The altered blob differs in its last byte alone,
// which shows that the proof covers the blob to its end. The last two rows have a response of 24
// bytes and none at all. Row names become parts of test names, so they must be unique and use
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, NtlmVerification,
    testing::Values(
        Verification{"example", "User", "Domain", "Password", kExampleChallenge, kExampleResponse, true},
        Verification{"user_name_in_any_case", "USER", "Domain", "Password", kExampleChallenge, kExampleResponse, true},
        Verification{"domain_case_counts", "User", "DOMAIN", "Password", kExampleChallenge, kExampleResponse, false},
        Verification{"other_password", "User", "Domain", "password", kExampleChallenge, kExampleResponse, false},
        Verification{"other_challenge", "User", "Domain", "Password", QByteArray::fromHex("0123456789abcdee"),
                     kExampleResponse, false},
        Verification{"altered_blob", "User", "Domain", "Password", kExampleChallenge,
                     kExampleResponse.left(kExampleResponse.size() - 1) + '\1', false},
        Verification{"ntlm_v1_length", "User", "Domain", "Password", kExampleChallenge, kExampleResponse.left(24), false},
        Verification{"lm_only", "User", "Domain", "Password", kExampleChallenge, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NtlmMessages, ParsesNamesByTheUnicodeFlagAndRefusesBrokenMessages)
{
    // The umlaut would come out wrong if the UTF-16 bytes were read one by one. The NT response is
    // just "nt": parsing hands it on without judging its length.
    const auto unicode = Ntlm::parseAuthenticate(type3(utf16le("CORP"), utf16le("Jürgen"), utf16le("PC-1"), "nt"));
    ASSERT_TRUE(unicode);
    EXPECT_EQ(unicode->domain, "CORP");
    EXPECT_EQ(unicode->user, "Jürgen");
    EXPECT_EQ(unicode->workstation, "PC-1");
    EXPECT_EQ(unicode->ntResponse, "nt");

    // With the flag off, the same names are laid out and read as single bytes.
    const auto oem = Ntlm::parseAuthenticate(type3("CORP", "JDOE", "PC-1", "nt", false));
    ASSERT_TRUE(oem);
    EXPECT_EQ(oem->user, "JDOE");

    const QByteArray good = type3(utf16le("CORP"), utf16le("JDOE"), utf16le("PC-1"), "nt");
    QByteArray pastTheEnd = good;
    // The user name is the fourth descriptor, at 12 + 3 x 8 = 36, and its offset follows 4 bytes
    // later. Pointing it at the message's end leaves its 8 bytes wholly outside.
    qToLittleEndian<quint32>(quint32(good.size()), pastTheEnd.data() + 40);  // the user name's offset
    QByteArray otherType = good;
    // Byte 8 is the low byte of the message type, so the message now claims to be Type 1.
    otherType[8] = 1;
    // The cut at 60 bytes takes the flags away, and the last message is shorter than the signature
    // with its NUL.
    for (const QByteArray& broken : {pastTheEnd, otherType, good.left(60), QByteArray("NTLMSSP")})
        EXPECT_FALSE(Ntlm::parseAuthenticate(broken)) << broken.toHex().constData();
}

TEST(NtlmMessages, ChallengeCarriesTheDomainAndTheTime)
{
    const QDateTime time(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    const QByteArray message = Ntlm::challengeMessage(kExampleChallenge, "CORP", time);
    EXPECT_EQ(Ntlm::messageType(message), 2);
    EXPECT_EQ(message.mid(24, 8), kExampleChallenge);
    // The descriptor of the target name starts at 12: its length is there and its offset at 16.
    const qsizetype nameOffset = Ntlm::littleEndian(message, 16, 4);
    EXPECT_EQ(message.mid(nameOffset, quint16(Ntlm::littleEndian(message, 12, 2))), utf16le("CORP"));

    // The target info is described at 40 in the same way. The slice runs to the end of the
    // message, so the size check also shows that nothing follows the target info.
    const QByteArray info = message.mid(Ntlm::littleEndian(message, 44, 4));
    EXPECT_EQ(info.size(), quint16(Ntlm::littleEndian(message, 40, 2)));
    // A pair is a 2-byte id, a 2-byte length and the value: id 2 with the 8 bytes of "CORP".
    const QByteArray domainPair = QByteArray::fromHex("02000800") + utf16le("CORP");
    EXPECT_TRUE(info.startsWith(domainPair));
    // 133537680000000000: 100-nanosecond steps since 1601.
    const QByteArray timestampPair = QByteArray::fromHex("07000800") + le(0xfc87a000u, 4) + le(0x01da6bcfu, 4);
    // The seconds from 1601 to the given time are 11644473600 + 1709294400 = 13353768000, times
    // ten million. The 64-bit value is written as two 4-byte halves, low half first. Its place
    // among the pairs is left open.
    EXPECT_TRUE(info.contains(timestampPair)) << info.toHex().constData();
    // A pair with id 0 and length 0 ends the list.
    EXPECT_TRUE(info.endsWith(QByteArray(4, '\0')));
}

class NtlmGate : public testing::Test {
protected:
    // The user is stored as "JDOE" while answer() sends "jdoe", so an accepted answer also shows
    // that the look-up ignores case.
    NtlmGate() { model.users = {{"JDOE", "Jane Doe", "jane-secret"}}; }

    // The connection number stands in for a network connection and ties an answer to its
    // challenge. An empty message means a request without an Authorization header.
    std::optional<Reply> send(quint64 connection, const QByteArray& message)
    {
        Request request;
        request.connection = connection;
        if (!message.isEmpty())
            request.headers = {{"Authorization", "NTLM " + message.toBase64()}};
        return gate.refusal(request, model);
    }

    // The server challenge of the Type 2 message in a refusal.
    static QByteArray challengeOf(const std::optional<Reply>& reply)
    {
        for (const auto& [name, value] : reply ? reply->headers : HeaderList{}) {
            // A bare "NTLM" has no space after it and is passed over, so an empty result tells a
            // plain refusal from one that carries a challenge.
            if (name == "WWW-Authenticate" && value.startsWith("NTLM "))
                return QByteArray::fromBase64(value.mid(5)).mid(24, 8);
        }
        return {};
    }

    QByteArray answer(const QByteArray& challenge, const QString& password = "jane-secret")
    {
        return type3("CORP", "jdoe", clientResponse(challenge, "jdoe", "CORP", password));
    }

    // Signature and type are enough for the gate to answer with a challenge; the message has no
    // flags or names.
    const QByteArray negotiate = QByteArray("NTLMSSP\0", 8) + le(1, 4);
    DataModel model;
    NtlmAuthentication gate;
};

TEST_F(NtlmGate, ChallengeHoldsOnceAndOnlyOnItsConnection)
{
    const auto bare = send(1, {});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 401);
    EXPECT_TRUE(challengeOf(bare).isEmpty());

    const QByteArray challenge = challengeOf(send(1, negotiate));
    ASSERT_EQ(challenge.size(), 8);
    // The right answer on connection 2 is refused and leaves the challenge of connection 1 usable.
    // There it passes once; sent again, the same bytes are refused because the challenge is used
    // up.
    EXPECT_TRUE(send(2, answer(challenge)));
    EXPECT_FALSE(send(1, answer(challenge)));
    EXPECT_TRUE(send(1, answer(challenge)));

    const QByteArray next = challengeOf(send(3, negotiate));
    EXPECT_NE(next, challenge);
    // A wrong password ends in a bare refusal: the client gets no new challenge with it and has to
    // negotiate again.
    const auto refused = send(3, answer(next, "wrong"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_TRUE(challengeOf(refused).isEmpty());

    QList<bool> accepted;
    for (const QJsonValue& attempt : gate.attempts()) {
        EXPECT_EQ(attempt.toObject().value("domain").toString(), "CORP");
        EXPECT_EQ(attempt.toObject().value("user").toString(), "jdoe");
        EXPECT_EQ(attempt.toObject().value("workstation").toString(), "WS1");
        accepted.append(attempt.toObject().value("accepted").toBool());
    }
    // The four entries are the answers in order: wrong connection, accepted, repeated, wrong
    // password. The bare request and the negotiate messages are not recorded.
    EXPECT_EQ(accepted, (QList<bool>{false, true, false, false}));
    gate.clear();
    EXPECT_TRUE(gate.attempts().isEmpty());
}

}  // namespace
