/*
 * Issues, renews and ends the tokens and sign-in codes of one run, all held in memory. A grant is
 * a family: issue() names a new one, and each token descending from it is recorded under that
 * name, so revokeFamily can find them together. Rotation moves a refresh token from the live ones
 * to the retired ones, which is how renew() tells a reused token from an unknown one.
 */
#include "TokenStore.h"

#include <QRandomGenerator>

namespace TestServer {

// `bytes` is a multiple of 4.
QByteArray TokenStore::randomBytes(int bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    // Fills whole 32-bit words; a count that is no multiple of 4 would leave its last bytes
    // uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), bytes / 4);
    return random;
}

QString TokenStore::randomText(int bytes)
{
    return QString::fromLatin1(randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString TokenStore::newToken() const
{
    if (m_alphabet == TokenAlphabet::Plain)
        return randomText(32);
    // 30 random bytes fill whole groups; the two fixed ones after them always end the text in "+/8=".
    const QByteArray bytes = randomBytes(32).left(30) + QByteArray("\xFB\xFF", 2);
    // The bytes FB FF split into the six-bit values 62, 63 and 60, which are "+", "/" and "8"; one
    // "=" pads the group.
    return QString::fromLatin1(bytes.toBase64());
}

QString TokenStore::issueAccessToken(const QString& userId, const QString& refreshToken)
{
    const QString token = newToken();
    m_access.insert(token, userId);
    m_refreshOfAccess.insert(token, refreshToken);
    m_family.insert(token, m_family.value(refreshToken));
    return token;
}

TokenPair TokenStore::issueInFamily(const QString& userId, const QString& family)
{
    const QString refreshToken = newToken();
    m_refresh.insert(refreshToken, userId);
    // Has to be recorded before issueAccessToken runs, which copies the family from the refresh
    // token.
    m_family.insert(refreshToken, family);
    return TokenPair{issueAccessToken(userId, refreshToken), refreshToken};
}

TokenPair TokenStore::issue(const QString& userId)
{
    return issueInFamily(userId, randomText(12));
}

std::optional<TokenPair> TokenStore::renew(const QString& refreshToken, bool rotate, bool revokeFamilyOnReuse)
{
    const auto userId = userOfRefreshToken(refreshToken);
    if (!userId) {
        if (revokeFamilyOnReuse && m_retired.contains(refreshToken))
            revokeFamily(m_retired.value(refreshToken));
        return std::nullopt;
    }
    // Without rotation the same refresh token is handed back and only the access token is new.
    if (!rotate)
        return TokenPair{issueAccessToken(*userId, refreshToken), refreshToken};
    m_refresh.remove(refreshToken);
    const QString family = m_family.value(refreshToken);
    m_retired.insert(refreshToken, family);
    return issueInFamily(*userId, family);
}

void TokenStore::revokeFamily(const QString& family)
{
    // Only the live entries go. m_family and m_retired keep theirs, so a retired token is still
    // recognized afterwards.
    for (QHash<QString, QString>* tokens : {&m_access, &m_refresh}) {
        for (auto it = tokens->begin(); it != tokens->end();) {
            if (m_family.value(it.key()) == family)
                it = tokens->erase(it);
            else
                ++it;
        }
    }
}

std::optional<QString> TokenStore::userOfAccessToken(const QString& token) const
{
    const auto found = m_access.find(token);
    return found == m_access.end() ? std::nullopt : std::optional<QString>(found.value());
}

std::optional<QString> TokenStore::userOfRefreshToken(const QString& token) const
{
    const auto found = m_refresh.find(token);
    return found == m_refresh.end() ? std::nullopt : std::optional<QString>(found.value());
}

void TokenStore::revokeAccessToken(const QString& token)
{
    m_access.remove(token);
    // A signed-out session must not come back through its refresh token.
    m_refresh.remove(m_refreshOfAccess.take(token));
}

bool TokenStore::expireAccessToken(const QString& token)
{
    // Forgetting the link means that revoking this token later no longer reaches its refresh
    // token.
    m_refreshOfAccess.remove(token);
    return m_access.remove(token) > 0;
}

QString TokenStore::issueCode(const AuthorizationCode& code)
{
    const QString text = randomText(24);
    m_codes.insert(text, code);
    return text;
}

std::optional<AuthorizationCode> TokenStore::redeemCode(const QString& code)
{
    const auto found = m_codes.find(code);
    if (found == m_codes.end())
        return std::nullopt;
    // Copied before the mark is set: the first redemption sees used as false, a second one sees
    // true and can be refused by the caller.
    const AuthorizationCode before = found.value();
    found->used = true;
    return before;
}

void TokenStore::clear()
{
    m_access.clear();
    m_refresh.clear();
    m_refreshOfAccess.clear();
    m_family.clear();
    m_retired.clear();
    m_codes.clear();
}

}  // namespace TestServer
