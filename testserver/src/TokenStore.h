#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace TestServer {

struct TokenPair {
    QString accessToken;
    QString refreshToken;
};

// A one-time code of the authorization-code grant.
struct AuthorizationCode {
    QString clientId;
    QString redirectUri;
    QString challenge;
    QString userId;
    QDateTime expiry;
    bool used = false;
};

// How new access and refresh tokens are written: base64url, or standard base64
// whose "+", "/" and "=" a client must encode and decode on their way.
enum class TokenAlphabet { Plain, Special };

// Access and refresh tokens, and the codes of the sign-in flow, of one server run.
class TokenStore {
public:
    TokenPair issue(const QString& userId);
    // A new access token for the session of `refreshToken`; with `rotate` that
    // refresh token is replaced by a new one, else it stays valid. A replaced
    // refresh token that comes again is refused; with `revokeFamilyOnReuse`
    // its reuse also ends every token of its grant (RFC 9700, 4.14.2), the
    // ones the rotation gave included.
    std::optional<TokenPair> renew(const QString& refreshToken, bool rotate, bool revokeFamilyOnReuse);
    // The user of a live access token.
    std::optional<QString> userOfAccessToken(const QString& token) const;
    std::optional<QString> userOfRefreshToken(const QString& token) const;
    void revokeAccessToken(const QString& token);
    // Ends the access token as its time running out would: its refresh token
    // stays valid. False for a token that is not live.
    bool expireAccessToken(const QString& token);

    QString issueCode(const AuthorizationCode& code);
    // The code, marked used; nothing when unknown. A used or expired code comes back as it is.
    std::optional<AuthorizationCode> redeemCode(const QString& code);

    // Forgets every token and code; the alphabet stays.
    void clear();
    void setAlphabet(TokenAlphabet alphabet) { m_alphabet = alphabet; }

private:
    static QByteArray randomBytes(int bytes);
    static QString randomText(int bytes);
    QString newToken() const;
    QString issueAccessToken(const QString& userId, const QString& refreshToken);
    TokenPair issueInFamily(const QString& userId, const QString& family);
    void revokeFamily(const QString& family);

    TokenAlphabet m_alphabet = TokenAlphabet::Plain;
    QHash<QString, QString> m_access;   // token -> user
    QHash<QString, QString> m_refresh;  // token -> user
    QHash<QString, QString> m_refreshOfAccess;
    QHash<QString, QString> m_family;   // access or refresh token -> the grant it descends from
    QHash<QString, QString> m_retired;  // refresh token a rotation replaced -> its grant
    QHash<QString, AuthorizationCode> m_codes;
};

}  // namespace TestServer
