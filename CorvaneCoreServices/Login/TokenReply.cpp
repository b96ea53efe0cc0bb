/*
 * Turns a token endpoint's reply into a filled Outcome and an updated session. One Reading works
 * per call: it records the status, notes a transport error, and picks a reader by HTTP status,
 * which parses the body, logs it with its tokens masked, and then stores tokens or sets a message
 * for the user. A Profile built from the grant carries the differences, so the three grants share
 * a single path. Early returns in the readers are normal: for a sign-in, a last step supplies a
 * message if neither token nor reason was found. Failures empty only the result's tokens, while
 * the session's are written on a 200 alone.
 */
#include "Login/TokenReply.h"

#include "Foundation/Constants.h"
#include "Messaging/NotificationController.h"
#include "Session/Global.h"
#include "Session/SourceLog.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace TokenReply {

namespace {

const QString kAccessToken = QStringLiteral("access_token");
const QString kRefreshToken = QStringLiteral("refresh_token");
const QString kError = QStringLiteral("error");

// The lines and readings in which the grants differ.
struct Profile {
    // Kept beside the flags for choices that only one grant makes: the password grant's shorter
    // stored lines and the login type set after an authorization code.
    Grant grant;
    QString tag;
    QString foundAccessLine;
    QString foundRefreshLine;
    bool errorLines;  // the "Error-<status>: " lines
    bool renewal;     // stores what it finds, also empty texts, and reads a 403 of its own
};

// The authorization code leaves the switch and takes the return below it, so a value outside the
// enumeration also gets a profile. That one logs no "Error-<status>: " lines, though its messages
// for the user are still set.
Profile profileOf(Grant grant)
{
    switch (grant) {
    case Grant::Password:
        return {grant, QStringLiteral("LM:AUTN"), QStringLiteral("**Found Access Token -"),
                QStringLiteral("**Found Refresh Token -"), true, false};
    case Grant::RefreshToken:
        return {grant, QStringLiteral("LM"), QStringLiteral("**Found Access Token"),
                QStringLiteral("**Found Refresh Token"), true, true};
    case Grant::AuthorizationCode:
        break;
    }
    return {grant, QStringLiteral("LM"), QStringLiteral("**Found Access Token"),
            QStringLiteral("**Found Refresh Token"), false, false};
}

QString trimmed(const QString& text) { return text.trimmed(); }

// Masks a copy of the object, so the caller's document keeps the real tokens for the reading that
// follows. Only members that are present are replaced; a reply without a refresh token does not
// appear in the log as if it had one.
QString shownReply(const QJsonDocument& document)
{
    if (!document.isObject())
        return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    QJsonObject reply = document.object();
    for (const QString& secret : {kAccessToken, kRefreshToken})
        if (reply.contains(secret))
            reply.insert(secret, Global::maskText());
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

QString shownError(const std::optional<URLError>& error)
{
    return error ? QStringLiteral("%1 (%2)").arg(error->description).arg(int(error->code)) : QStringLiteral("none");
}

// Lives for one handle() call only: it keeps references to the caller's error and outcome, and
// m_result is the result inside that same outcome, so whatever a reader writes is at once visible
// to the caller.
class Reading {
public:
    Reading(Grant grant, const std::optional<URLError>& error, Outcome& outcome, const std::source_location& operation)
        : m_profile(profileOf(grant))
        , m_operation(operation)
        , m_error(error)
        , m_outcome(outcome)
        , m_result(outcome.result)
    {
    }

    // The check must follow read(), since it judges what the readers left behind. A 200 whose
    // access_token is "" leaves both texts empty and ends as "The server's answer carried no token
    // (HTTP 200) ". With no response there is no status to tell, and a renewal stays silent
    // because no user is waiting on its message.
    void run(const std::optional<QByteArray>& data, const std::optional<HTTPURLResponse>& response)
    {
        read(data, response);
        // A sign-in that brought no token must not end in silence, also when
        // the server gave no reason (a 200 without a usable access token, an
        // error without "error"): the user is told the reply's status.
        if (!m_profile.renewal && response && m_result.accessToken.isEmpty() && m_result.errMessage.isEmpty())
            m_result.errMessage =
                QStringLiteral("The server's answer carried no token (HTTP %1) ").arg(response->statusCode);
    }

private:
    void read(const std::optional<QByteArray>& data, const std::optional<HTTPURLResponse>& response)
    {
        if (response) {
            m_outcome.status = response->statusCode;
            log(QStringLiteral("Response status: %1").arg(response->statusCode), LogLevel::Debug);
        }
        // A transport error does not end the reading. If data came as well, the reader chosen
        // below still runs and may replace this message with a more exact one.
        if (m_error) {
            log(shownError(m_error), LogLevel::Error);
            m_result.accessToken.clear();
            if (!m_profile.renewal)
                m_result.errMessage = m_error->description + QLatin1Char(' ');
        }
        if (!data)
            return;
        // Without a response the status counts as 0 and lands in the default case. A 403 has a
        // reader of its own only for a renewal; for the sign-ins it falls through and is read like
        // a 500, under "Error-!200: ".
        switch (response ? response->statusCode : 0) {
        case 200:
            return readSuccess(*data);
        case 400:
            return readBadRequest(*data);
        case 404:
            return readNotFound();
        case 403:
            if (m_profile.renewal)
                return readRenewalForbidden(*data);
            [[fallthrough]];
        default:
            return readError(*data, response && response->statusCode == 401 ? QStringLiteral("Error-401: ")
                                                                             : QStringLiteral("Error-!200: "));
        }
    }

    // The default argument is evaluated where log() is called, so each line carries its own
    // statement's position. Callers should leave it out; passing current() through a further
    // helper would give the helper's line instead.
    void log(const QString& text, LogLevel level, std::source_location where = std::source_location::current()) const
    {
        SourceLog::write(text, level, m_profile.tag, m_operation, where);
    }

    // When this returns nothing, readNonJson() has already emptied the tokens and set the message,
    // so callers just return. A document that comes back may still be an array, which is why each
    // of them tests isObject() first.
    std::optional<QJsonDocument> parsed(const QByteArray& data)
    {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            readNonJson(parseError);
            return std::nullopt;
        }
        log(shownReply(document), LogLevel::Debug);
        return document;
    }

    // Unlike the other readers, this sets the message for a renewal too, and it replaces one left
    // by a transport error. Code 5 with the text "illegal value" becomes "illegal value -  5 ".
    void readNonJson(const QJsonParseError& parseError)
    {
        const QString code = QString::number(int(parseError.error));
        log(QStringLiteral("Error Code: ") + code, LogLevel::Error);
        log(QStringLiteral("Error Messsage: ") + parseError.errorString(), LogLevel::Error);
        log(shownError(m_error), LogLevel::Error);
        clearTokens();
        m_result.errMessage = parseError.errorString() + QStringLiteral(" -  ") + code + QLatin1Char(' ');
        CORVANE_DUMP(QStringLiteral("QJsonParseError(error: %1, offset: %2, description: %3)")
                         .arg(code)
                         .arg(parseError.offset)
                         .arg(parseError.errorString()),
                     LogLevel::Error, m_profile.tag);
    }

    // Stores the access token first and the refresh token second, each followed by a hand-over. A
    // missing or unusable refresh token therefore ends the reading without undoing the access
    // token.
    void readSuccess(const QByteArray& data)
    {
        const auto document = parsed(data);
        if (!document || !document->isObject() || !document->object().contains(kAccessToken))
            return;
        const QJsonObject reply = document->object();
        log(m_profile.foundAccessLine, LogLevel::Debug);
        const QJsonValue access = reply.value(kAccessToken);
        // A renewal reports the token as the session now holds it, trimmed. A value that is not a
        // string, such as null, returns before anything is stored and the session keeps its old
        // token; an empty string is stored and still sets accessTokenStored.
        if (m_profile.renewal) {
            if (!access.isString())
                return;
            Global::setSAMLToken(trimmed(access.toString()));
            m_result.accessToken = Global::SAMLToken();
        } else {
            // A sign-in treats null, a number and "" alike: nothing is stored and run() supplies
            // the message. The result keeps the text as received and only the session's copy is
            // trimmed, so "abc\n" is stored as "abc".
            m_result.accessToken = access.isString() ? access.toString() : QString();
            if (m_result.accessToken.isEmpty())
                return;
            Global::setSAMLToken(trimmed(m_result.accessToken));
            log(accessStoredLine(), LogLevel::Debug);
            // The session is a web sign-in's from now on, whatever the shared
            // record said before: the programs clean up after it as after one.
            if (m_profile.grant == Grant::AuthorizationCode)
                Global::setTypeOfLogin(LoginType::SAML);
        }
        m_outcome.accessTokenStored = true;
        // Has to come after the token and the login type are set. It cannot wait for the refresh
        // token, because a reply without one returns just below.
        Global::handOverSession();

        if (!reply.contains(kRefreshToken))
            return;
        log(m_profile.foundRefreshLine, LogLevel::Debug);
        const QJsonValue refresh = reply.value(kRefreshToken);
        // A renewal puts the new refresh token into the session only; the result's refreshToken is
        // not filled.
        if (m_profile.renewal) {
            if (!refresh.isString())
                return;
            Global::setRefreshToken(trimmed(refresh.toString()));
            Global::handOverSession();
            return;
        }
        m_result.refreshToken = refresh.isString() ? refresh.toString() : QString();
        if (m_result.refreshToken.isEmpty())
            return;
        Global::setRefreshToken(trimmed(m_result.refreshToken));
        log(refreshStoredLine(), LogLevel::Debug);
        Global::handOverSession();
    }

    // Tells from the session, not from the result, whether a token is there, and writes YES or NO
    // in place of its text.
    QString accessStoredLine() const
    {
        if (m_profile.grant == Grant::Password)
            return QStringLiteral("**Access Token -");
        return QStringLiteral("**Access Token - [") + yesNo(Global::SAMLToken()) + QLatin1Char(']');
    }

    QString refreshStoredLine() const
    {
        if (m_profile.grant == Grant::Password)
            return QStringLiteral("**Refresh Token -");
        return QStringLiteral("**Refresh Token - [") + yesNo(Global::RefreshToken()) + QLatin1Char(']');
    }

    static QString yesNo(const QString& token) { return token.isEmpty() ? QStringLiteral("NO") : QStringLiteral("YES"); }

    // The description is optional (RFC 6749, 5.2): a refusal without one is
    // told by its error code, as "invalid_grant".
    void readBadRequest(const QByteArray& data)
    {
        const auto document = parsed(data);
        const QString member = QStringLiteral("error_description");
        if (!document || !document->isObject())
            return;
        const QJsonObject reply = document->object();
        if (!reply.contains(member) && !reply.contains(kError))
            return;
        const QJsonValue description = reply.value(member);
        const bool described = description.isString() && !description.toString().isEmpty();
        // With "error":"invalid_grant" and an empty description, the code is told and the message
        // becomes "invalid_grant ". If neither is a string, the message stays as it was and run()
        // can fill it with the status.
        const QJsonValue told = described ? description : reply.value(kError);
        if (m_profile.errorLines)
            log(QStringLiteral("Error-400: ") + told.toString(), LogLevel::Debug);
        clearTokens();
        if (told.isString() && !m_profile.renewal)
            m_result.errMessage = told.toString() + QLatin1Char(' ');
    }

    void readError(const QByteArray& data, const QString& errorLine)
    {
        const auto document = parsed(data);
        if (!document || !document->isObject() || !document->object().contains(kError))
            return;
        const QJsonValue error = document->object().value(kError);
        if (m_profile.errorLines)
            log(errorLine + error.toString(), LogLevel::Debug);
        clearTokens();
        if (m_profile.renewal)
            return;
        // An "error" that is an object or a number cannot be shown as text, so the user then gets
        // the general failure text alone.
        m_result.errMessage = Constants::Authenticationfailure();
        if (error.isString())
            m_result.errMessage += QStringLiteral(" - ") + error.toString() + QLatin1Char(' ');
    }

    void readRenewalForbidden(const QByteArray& data)
    {
        const auto document = parsed(data);
        if (!document || !document->isObject() || !document->object().contains(kError))
            return;
        // Here "error" is expected to be an object with a code and a code_message. For any other
        // type toObject() gives an empty object, so the lines are still written, with empty parts.
        const QJsonObject error = document->object().value(kError).toObject();
        log(QStringLiteral("Error-403: ") + error.value(QStringLiteral("code")).toString() + QStringLiteral(" - ") +
                error.value(QStringLiteral("code_message")).toString(),
            LogLevel::Debug);
        log(QStringLiteral("Error-403: ") + QString::fromUtf8(QJsonDocument(error).toJson(QJsonDocument::Compact)),
            LogLevel::Debug);
        clearTokens();
    }

    // The body is not parsed, so a 404 page in HTML does not end as a JSON error.
    void readNotFound()
    {
        clearTokens();
        if (!m_profile.renewal)
            m_result.errMessage = Constants::NotFoundError();
        if (m_profile.errorLines)
            log(QStringLiteral("Error-404: ") + shownError(m_error), LogLevel::Debug);
    }

    // Empties the result only; tokens already in the session stay there.
    void clearTokens()
    {
        m_result.accessToken.clear();
        m_result.refreshToken.clear();
    }

    Profile m_profile;
    std::source_location m_operation;
    const std::optional<URLError>& m_error;
    Outcome& m_outcome;
    LoginManager::TokenResult& m_result;
};

}  // namespace

void handle(Grant grant, const std::optional<QByteArray>& data, const std::optional<HTTPURLResponse>& response,
            const std::optional<URLError>& error, Outcome& outcome, const std::source_location& operation)
{
    Reading(grant, error, outcome, operation).run(data, response);
}

QString tag(Grant grant) { return profileOf(grant).tag; }

}  // namespace TokenReply
