#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The random texts, digest and encodings of an OAuth2 sign-in with a PKCE
// code challenge (S256). Every random draw comes from the system's
// cryptographically secure generator and is uniform over its range.
namespace Pkce {

inline const QString kAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

// A whole number in [0, bound), bound at least 1.
std::uint32_t uniformBelow(std::uint32_t bound);
// `length` characters (at least 1), each drawn independently from kAlphabet.
QString generateRandomString(int length);
// SHA-256 of the text's UTF-8 bytes: 32 bytes.
QByteArray sha256Data(const QString& text);
// on: standard Base64 to its URL-safe form without padding; off: back, padding restored.
QString toggleBase64URLSafe(const QString& text, bool on);
// The S256 code challenge of a verifier: base64url of its SHA-256 digest, no padding.
QString codeChallenge(const QString& verifier);
// A fresh OAuth2 state: "vfm", a number from 1 to 5000, then 30 random characters.
QString makeState();

inline constexpr int kVerifierLength = 55;
inline constexpr int kStateRandomLength = 30;

}  // namespace Pkce
