/*
 * Checks a byte scrambler that XORs its input with a 25-byte key, so encrypt and decrypt undo
 * themselves and each other. The key comes from an environment variable or falls back to a
 * built-in one, which most tests here rely on.
 */
#include "Foundation/Security.h"

#include <gtest/gtest.h>

namespace {

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

}  // namespace

TEST(Security, EmptyInputGivesEmptyOutput)
{
    EXPECT_TRUE(Security::encrypt({}).isEmpty());
    EXPECT_TRUE(Security::decrypt({}).isEmpty());
}

// Lengths 25 and 26 lie on either side of the key length, and the last input covers all byte
// values.
TEST(Security, ScramblingTwiceGivesTheInputBack)
{
    for (const QByteArray& input : {QByteArray("a"), QByteArray("user@example.com"), QByteArray(25, 'x'),
                                    QByteArray(26, 'y'), allByteValues()}) {
        const QByteArray scrambled = Security::encrypt(input);
        EXPECT_EQ(scrambled.size(), input.size());
        EXPECT_NE(scrambled, input);
        EXPECT_EQ(Security::decrypt(scrambled), input);
        EXPECT_EQ(Security::encrypt(scrambled), input);
    }
}

// Position 24 uses the last key byte, and each position from 25 on uses key[0]. A wrapping key
// would use key[1] at position 26.
TEST(Security, KeyDoesNotWrapPastItsLength)
{
    // XOR with zero bytes shows the key byte used at each position.
    const QByteArray used = Security::encrypt(QByteArray(30, '\0'));
    const QByteArray key = Security::cipherFromSetting();
    ASSERT_EQ(key, QByteArray(Security::DefaultKey));
    EXPECT_EQ(used.left(25), key);
    EXPECT_EQ(used.mid(25), QByteArray(5, key[0]));

    const QByteArray input = "0123456789abcdefghijklmnopqrstuvwxyz";
    const QByteArray scrambled = Security::encrypt(input);
    for (qsizetype i = 25; i < input.size(); ++i)
        EXPECT_EQ(char(scrambled[i] ^ input[i]), key[0]) << "byte " << i;
}

TEST(Security, ByteEqualToItsKeyByteGivesZero)
{
    EXPECT_EQ(Security::encrypt(QByteArray(Security::DefaultKey)), QByteArray(25, '\0'));
}

// XOR of two values below 128 never sets the top bit, which would show as a negative number where
// char is signed.
TEST(Security, AsciiStaysAscii)
{
    QByteArray ascii;
    for (int i = 0; i < 128; ++i)
        ascii.append(char(i));
    for (char c : Security::encrypt(ascii))
        EXPECT_GE(c, 0);
}

TEST(Security, KeyComesFromTheSetting)
{
    EXPECT_EQ(Security::cipherFromSetting(), QByteArray(Security::DefaultKey));

    qputenv(Security::KeySetting, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(Security::cipherFromSetting(), QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXY"));

    // Anything but 25 ASCII characters is ignored, so every program falls back
    // to the same built-in key.
    for (const QByteArray& unusable : {QByteArray(""), QByteArray("short"), QByteArray(26, 'a'),
                                       QByteArray("ABCDEFGHIJKLMNOPQRSTUVWX\xc3")}) {
        // The last candidate has the right length, 24 letters and one more byte, and is refused
        // only because that byte is not ASCII.
        qputenv(Security::KeySetting, unusable);
        EXPECT_EQ(Security::cipherFromSetting(), QByteArray(Security::DefaultKey)) << unusable.constData();
    }
    // The environment belongs to the whole process, so a leftover value would reach later tests
    // that expect the built-in key.
    qunsetenv(Security::KeySetting);
}
