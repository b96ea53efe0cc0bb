#pragma once

#include <QByteArray>

// Scrambles the short values that the programs of the suite hand to one another
// through a shared defaults suite. It is a format shared by every program, not
// protection: secrets themselves are kept in the keychain.
//
// The transformation is its own inverse: each of the first bytes is combined
// with the key byte at its position, every byte past the key's length with the
// first key byte. The key is read once per process from its setting (see
// cipherFromSetting()), so every program started with the same setting reads
// what another wrote.
class Security {
public:
    Security() = delete;

    static QByteArray encrypt(const QByteArray& text);
    static QByteArray decrypt(const QByteArray& encrypted);

    // The environment variable that holds the key: 25 ASCII characters.
    static constexpr const char* KeySetting = "CORVANE_SCRAMBLER_KEY";
    // The key when the setting is absent or does not hold 25 ASCII characters.
    static constexpr const char DefaultKey[] = "Cv7qLm2xR9tZp4wN6bK1hJ3sD";
    static constexpr int KeyLength = 25;

    // The key as the setting gives it at this moment. encrypt() and decrypt()
    // use the value of their first call for the rest of the process.
    static QByteArray cipherFromSetting();

private:
    static const QByteArray& cipher();
    static QByteArray transform(const QByteArray& input);
};
