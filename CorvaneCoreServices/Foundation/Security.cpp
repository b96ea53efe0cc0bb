/*
 * XORs each byte with a key byte, so encrypting and decrypting are the same pass and the length
 * never changes. The key is settled by the first call to cipher().
 */
#include "Foundation/Security.h"

#include <QtGlobal>

#include <algorithm>

static_assert(sizeof(Security::DefaultKey) - 1 == Security::KeyLength, "the key has 25 characters");

namespace {

bool isUsableKey(const QByteArray& key)
{
    return key.size() == Security::KeyLength
        && std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace

QByteArray Security::cipherFromSetting()
{
    const QByteArray configured = qgetenv(KeySetting);
    return isUsableKey(configured) ? configured : QByteArray(DefaultKey);
}

const QByteArray& Security::cipher()
{
    static const QByteArray key = cipherFromSetting();
    return key;
}

QByteArray Security::transform(const QByteArray& input)
{
    const QByteArray& key = cipher();
    QByteArray output(input.size(), Qt::Uninitialized);
    // Bytes 0 to 24 use their own key byte, and all from 25 on use key[0]. Cycling the key instead
    // would change the format from byte 26 on.
    for (qsizetype i = 0; i < input.size(); ++i)
        output[i] = char(input[i] ^ key[i < key.size() ? i : 0]);
    return output;
}

QByteArray Security::encrypt(const QByteArray& text) { return transform(text); }
QByteArray Security::decrypt(const QByteArray& encrypted) { return transform(encrypted); }
