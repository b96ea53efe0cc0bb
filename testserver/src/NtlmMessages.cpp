/*
 * Builds and reads the binary NTLM messages and checks NTLMv2 answers. Numbers are little-endian,
 * and texts of varying length lie in a payload that security buffers in the fixed header point to.
 * challengeMessage writes a Type 2 message; parseAuthenticate unpacks a Type 3, and verifiesV2
 * then recomputes its proof from the challenge and the password. The size checks in messageType
 * and parseAuthenticate must come before reads at fixed places, since littleEndian does no bounds
 * check of its own.
 */
#include "NtlmMessages.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

namespace TestServer::Ntlm {

namespace {

// The explicit length keeps the closing zero byte, which belongs to the signature.
const QByteArray kSignature("NTLMSSP\0", 8);

// Bits of the flags word. The Unicode bit is also read back from a Type 3 to choose the text
// decoding.
constexpr quint32 kNegotiateUnicode = 0x00000001;
constexpr quint32 kRequestTarget = 0x00000004;
constexpr quint32 kNegotiateNtlm = 0x00000200;
constexpr quint32 kAlwaysSign = 0x00008000;
constexpr quint32 kTargetTypeDomain = 0x00010000;
constexpr quint32 kExtendedSessionSecurity = 0x00080000;
constexpr quint32 kTargetInfo = 0x00800000;
constexpr quint32 kNegotiateVersion = 0x02000000;
constexpr quint32 kNegotiate128 = 0x20000000;
constexpr quint32 kNegotiate56 = 0x80000000;

constexpr quint16 kAvEol = 0;
constexpr quint16 kAvNbComputerName = 1;
constexpr quint16 kAvNbDomainName = 2;
constexpr quint16 kAvTimestamp = 7;

// The fixed part before the payload: signature 8, type 4, target buffer 8, flags 4, challenge 8,
// reserved 8, info buffer 8 and version 8 make 56.
constexpr int kChallengeHeaderSize = 56;
// Reaches to the end of the flags word, which starts at byte 60.
constexpr int kAuthenticateHeaderSize = 64;
constexpr qsizetype kProofSize = 16;
// Blob version, reserved bytes, time stamp, client challenge and the reserved word before the pairs.
constexpr qsizetype kMinimalBlobSize = 28;
// Between 1601 and 1970, in milliseconds: the start of the Windows file time.
constexpr qint64 kFileTimeEpochOffsetMs = 11644473600000LL;

QByteArray utf16le(const QString& text) { return QStringEncoder(QStringConverter::Utf16LE).encode(text); }

template <typename Integer>
QByteArray littleEndianBytes(Integer value)
{
    QByteArray bytes(sizeof(Integer), Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le16(quint16 value) { return littleEndianBytes(value); }
QByteArray le32(quint32 value) { return littleEndianBytes(value); }
QByteArray le64(quint64 value) { return littleEndianBytes(value); }

// Length, allocated length and offset of a field in the payload.
QByteArray securityBuffer(qsizetype length, qsizetype offset)
{
    // Both lengths are written alike. They are 16-bit fields, while the offset counts from the
    // start of the message in 32 bits.
    return le16(quint16(length)) + le16(quint16(length)) + le32(quint32(offset));
}

QByteArray avPair(quint16 id, const QByteArray& value) { return le16(id) + le16(quint16(value.size())) + value; }

QByteArray targetInfo(const QString& domain, const QDateTime& time)
{
    // A file time counts steps of 100 ns, 10000 to the millisecond. The start of 1970 becomes
    // 116444736000000000.
    const quint64 fileTime = quint64(time.toMSecsSinceEpoch() + kFileTimeEpochOffsetMs) * 10000;
    // The pair with id 0 and no value closes the list and has to stay last.
    return avPair(kAvNbDomainName, utf16le(domain)) + avPair(kAvNbComputerName, utf16le("TESTSERVER")) +
           avPair(kAvTimestamp, le64(fileTime)) + avPair(kAvEol, {});
}

quint16 readLe16(const QByteArray& message, int at) { return quint16(littleEndian(message, at, 2)); }

quint32 readLe32(const QByteArray& message, int at) { return littleEndian(message, at, 4); }

// The field whose security buffer starts at `at`; nothing when it reaches past the message.
std::optional<QByteArray> field(const QByteArray& message, int at)
{
    // Held in 64 bits so that a large 32-bit offset plus the length cannot wrap round and pass the
    // test below.
    const qint64 length = readLe16(message, at);
    const qint64 offset = readLe32(message, at + 4);
    if (offset + length > message.size())
        return std::nullopt;
    return message.mid(qsizetype(offset), qsizetype(length));
}

QString text(const QByteArray& bytes, bool unicode)
{
    return unicode ? QString(QStringDecoder(QStringConverter::Utf16LE).decode(bytes)) : QString::fromLatin1(bytes);
}

}  // namespace

quint32 littleEndian(const QByteArray& message, qsizetype at, int size)
{
    quint32 value = 0;
    // Goes from the highest byte down: for the bytes 01 02 the value is first 2, then 2 * 256 + 1
    // = 513.
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(message.at(at + i));
    return value;
}

int messageType(const QByteArray& message)
{
    // 8 bytes of signature and 4 of type are needed before the type can be read.
    if (message.size() < 12 || !message.startsWith(kSignature))
        return 0;
    const quint32 type = readLe32(message, 8);
    return type >= 1 && type <= 3 ? int(type) : 0;
}

QByteArray challengeMessage(const QByteArray& serverChallenge, const QString& domain, const QDateTime& time)
{
    const quint32 flags = kNegotiateUnicode | kRequestTarget | kNegotiateNtlm | kAlwaysSign | kTargetTypeDomain |
                          kExtendedSessionSecurity | kTargetInfo | kNegotiateVersion | kNegotiate128 | kNegotiate56;
    const QByteArray targetName = utf16le(domain);
    const QByteArray info = targetInfo(domain, time);
    // Windows 10.0 build 17763, NTLM revision 15.
    const QByteArray version("\x0a\x00\x63\x45\x00\x00\x00\x0f", 8);
    // The target name starts right after the header at 56 and the info block follows it. The
    // domain "CORP" takes 8 bytes in UTF-16, so its info starts at 64. The appending order below
    // must match these offsets.
    const QByteArray message = kSignature + le32(2) + securityBuffer(targetName.size(), kChallengeHeaderSize) +
                               le32(flags) + serverChallenge + QByteArray(8, '\0') +
                               securityBuffer(info.size(), kChallengeHeaderSize + targetName.size()) + version;
    return message + targetName + info;
}

std::optional<Authenticate> parseAuthenticate(const QByteArray& message)
{
    // With at least 64 bytes present, the reads of the security buffers and the flags below stay
    // inside the message.
    if (messageType(message) != 3 || message.size() < kAuthenticateHeaderSize)
        return std::nullopt;
    // Each security buffer is 8 bytes long, hence the steps of 8. The LM response at 12 is passed
    // over, as only the NT response is verified.
    const auto nt = field(message, 20);
    const auto domain = field(message, 28);
    const auto user = field(message, 36);
    const auto workstation = field(message, 44);
    if (!nt || !domain || !user || !workstation)
        return std::nullopt;
    const bool unicode = readLe32(message, 60) & kNegotiateUnicode;
    return Authenticate{text(*domain, unicode), text(*user, unicode), text(*workstation, unicode), *nt};
}

QByteArray ntowfV2(const QString& password, const QString& user, const QString& domain)
{
    const QByteArray ntHash = QCryptographicHash::hash(utf16le(password), QCryptographicHash::Md4);
    // Just the user name is put in upper case; the domain enters the key in the spelling given.
    return QMessageAuthenticationCode::hash(utf16le(user.toUpper() + domain), ntHash, QCryptographicHash::Md5);
}

bool verifiesV2(const Authenticate& message, const QByteArray& serverChallenge, const QString& password)
{
    // Anything under 16 + 28 = 44 bytes cannot hold a proof and a blob; the 24-byte NTLMv1
    // response ends here.
    if (message.ntResponse.size() < kProofSize + kMinimalBlobSize)
        return false;
    const QByteArray blob = message.ntResponse.mid(kProofSize);
    // Uses the names as the client sent them, since its proof was made with that spelling; the
    // user's spelling in the model may differ in case.
    const QByteArray key = ntowfV2(password, message.user, message.domain);
    // The proof is the first 16 bytes of the response, a hash over the server's challenge and the
    // rest of the response exactly as received.
    return QMessageAuthenticationCode::hash(serverChallenge + blob, key, QCryptographicHash::Md5) ==
           message.ntResponse.left(kProofSize);
}

}  // namespace TestServer::Ntlm
