/*
 * Makes the random verifier and state texts of a sign-in and derives the challenge from the
 * verifier, with every random choice going through uniformBelow().
 */
#include "Login/Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <limits>

namespace Pkce {

std::uint32_t uniformBelow(std::uint32_t bound)
{
    // Values at or above the last whole multiple of `bound` are drawn again, so
    // that no remainder is likelier than another.
    const std::uint64_t range = std::uint64_t(std::numeric_limits<std::uint32_t>::max()) + 1;
    // With a bound of 62, 2^32 leaves a remainder of 4, so the limit is 4294967292 and the top
    // four values are drawn again. A bound of 0 would divide by zero.
    const std::uint64_t limit = range - range % bound;
    for (;;) {
        const std::uint64_t value = QRandomGenerator::system()->generate();
        if (value < limit)
            return std::uint32_t(value % bound);
    }
}

QString generateRandomString(int length)
{
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text.append(kAlphabet.at(qsizetype(uniformBelow(std::uint32_t(kAlphabet.size())))));
    return text;
}

QByteArray sha256Data(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

QString toggleBase64URLSafe(const QString& text, bool on)
{
    QString result = text;
    if (on) {
        result.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('+'), QLatin1Char('-'));
        result.remove(QLatin1Char('='));
        return result;
    }
    result.replace(QLatin1Char('_'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('+'));
    // A SHA-256 digest encodes to 43 characters without padding, so one "=" brings it back to 44.
    while (result.size() % 4 != 0)
        result.append(QLatin1Char('='));
    return result;
}

QString codeChallenge(const QString& verifier)
{
    return toggleBase64URLSafe(QString::fromLatin1(sha256Data(verifier).toBase64()), true);
}

QString makeState()
{
    // The number has one to four digits, so the state is 34 to 37 characters long.
    return QStringLiteral("vfm") + QString::number(uniformBelow(5000) + 1) + generateRandomString(kStateRandomLength);
}

}  // namespace Pkce
