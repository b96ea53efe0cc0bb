/*
 * Turns a Call or an Upload into one HTTP request, sends it and waits for the completion to run.
 * targetOf() joins base URL and path; when the text makes no usable URL, reportUnsent() answers
 * and nothing goes out. run() sends a JSON body or none, while upload() has the profile made,
 * checks that JSON can hold it and puts it in a multipart body with the file bytes. Both work on
 * the caller's lease, which must outlive the call.
 */
#include "Rest/CorvaneRestApvEduridr.h"

#include "Rest/RestExchange.h"
#include "Rest/RestPathSegment.h"
#include "Session/SourceLog.h"
#include "Rest/RestTokenCookie.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The URL text that the messages show, and the URL when the text makes one.
struct Target {
    QString text;
    std::optional<QUrl> url;
};

// `where` is the operation's location, handed down from the calling method. `statement` is a
// default argument, so it is evaluated where log() is called and points at the line that wrote the
// message.
void log(const QString& message, LogLevel level, const std::source_location& where,
         std::source_location statement = std::source_location::current())
{
    SourceLog::write(message, level, "", where, statement);
}

// An id that may not travel as a path segment stays raw in the text, which then makes no URL.
template <typename Path>
Target targetOf(const QString& baseUrl, const Path& path)
{
    // The function is a template because Path is private to the client: a free function cannot
    // name the type but can deduce it. The parts `documents/`, an id encoded as `42` and `/lock`
    // give the base URL followed by `documents/42/lock`.
    std::optional<QString> segment;
    if (path.id)
        segment = RestPathSegment::encode(*path.id);
    const bool segmentTravels = !path.id || segment;
    const QString text = baseUrl + path.before + (path.id ? segment.value_or(*path.id) : QString()) + path.after;
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    // Validity alone is not enough: with an empty base URL the text `documents/42` is still a
    // valid relative QUrl, so the host is tested too.
    if (!segmentTravels || !url.isValid() || url.host().isEmpty())
        return {text, std::nullopt};
    return {text, url};
}

// What the completion gets for a request that was never sent.
void reportUnsent(const CorvaneRestApvEduridr::Completion& completion)
{
    completion(std::nullopt, std::nullopt, URLError{URLError::Code::BadURL, QStringLiteral("bad URL")});
}

// Declared ahead because the two functions call each other to walk nested objects and arrays.
bool expressible(const QJsonValue& value);

bool allExpressible(const QJsonObject& object)
{
    return std::all_of(object.begin(), object.end(), [](const QJsonValue& v) { return expressible(v); });
}

// JSON has no form for a number that is not finite.
bool expressible(const QJsonValue& value)
{
    // Qt writes NaN and infinities as null without reporting an error, so they have to be found
    // before the JSON text is made.
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isObject())
        return allExpressible(value.toObject());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return expressible(v); });
    }
    return true;
}

void writeUrlMessages(const QString& urlText, LogLevel urlLevel, const QStringList& further,
                      std::source_location where)
{
    log(QStringLiteral("REST API URL - ") + urlText, urlLevel, where);
    for (const QString& message : further)
        log(message, LogLevel::Debug, where);
}

}  // namespace

// A request that cannot be formed leaves the entry message, plus the URL messages when
// messagesBeforeParse is set. The end message follows only a request that was sent, after its
// completion has returned.
void CorvaneRestApvEduridr::run(const Lease& lease, const Call& call, const Completion& completion,
                                std::source_location where)
{
    log(call.entry, LogLevel::Info, where);
    const Target target = targetOf(lease.baseUrl(), call.path);
    if (call.messagesBeforeParse)
        writeUrlMessages(target.text, call.urlLevel, call.further, where);
    if (!target.url) {
        reportUnsent(completion);
        return;
    }
    if (!call.messagesBeforeParse)
        writeUrlMessages(target.text, call.urlLevel, call.further, where);

    URLRequest request = RestExchange::makeRequest(*target.url, call.method);
    request.headers.add(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.headers.add(QStringLiteral("Accept"),
                        call.method == "GET" ? QStringLiteral("*/*") : QStringLiteral("application/json"));
    // With TokenForm::None, as in the sign-in calls, neither branch applies and the request
    // carries no token.
    if (call.token == TokenForm::Header)
        request.headers.add(REST_X_AUTH_TOKEN, call.xauthToken);
    else if (call.token == TokenForm::Cookie)
        RestTokenCookie::attach(request, call.xauthToken);
    // An empty object still counts as a body and is sent as `{}`; only an unset optional leaves
    // the request without one.
    if (call.body)
        request.body = QJsonDocument(*call.body).toJson(QJsonDocument::Compact);
    log(call.afterBuild, LogLevel::Debug, where);

    // The handler holds references to run()'s arguments, so it has to finish before run() returns;
    // the blocking exchange provides for that.
    RestExchange::sendAndWait(lease.session(), request,
                              [&](std::optional<QByteArray> data, std::optional<HTTPURLResponse> response,
                                  std::optional<URLError> error) {
                                  log(call.inClosure, LogLevel::Debug, where);
                                  completion(std::move(data), std::move(response), std::move(error));
                              });
    log(call.end, LogLevel::Info, where);
}

void CorvaneRestApvEduridr::upload(const Lease& lease, const Upload& call, const std::function<QJsonObject()>& profile,
                                   const QString& xauthToken, const QString& fileName, const QByteArray& fileStream,
                                   const Completion& completion, std::source_location where)
{
    for (const QString& entry : call.entries)
        log(entry, LogLevel::Info, where);
    const Target target = targetOf(lease.baseUrl(), call.path);
    log(QStringLiteral("REST API URL - ") + target.text, LogLevel::Debug, where);
    // Called only now, so that messages written while the profile is made follow the URL message.
    // It runs even when the target has no URL, since that is tested further down.
    const QJsonObject parameters = profile();
    log(call.operationMessage, LogLevel::Info, where);
    if (!allExpressible(parameters)) {
        reportUnsent(completion);
        return;
    }
    // The same bytes are logged and handed to createBody() as the profile part, so the log shows
    // the profile as it was serialised for the request.
    const QByteArray profileJson = QJsonDocument(parameters).toJson(QJsonDocument::Indented);
    if (call.logsProfile)
        log(QString::fromUtf8(profileJson), LogLevel::Info, where);
    const QString boundary = generateBoundary();
    if (!target.url) {
        reportUnsent(completion);
        return;
    }

    URLRequest request = RestExchange::makeRequest(*target.url, call.method);
    // The boundary named here must be the one given to createBody() below, or the server cannot
    // split the parts.
    request.headers.add(QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data; boundary=") + boundary);
    request.headers.add(QStringLiteral("Accept"), QStringLiteral("application/json"));
    request.headers.add(QStringLiteral("Connection"), QStringLiteral("Keep-Alive"));
    request.headers.add(REST_X_AUTH_TOKEN, xauthToken);
    // An empty fileStream still becomes a set optional, which keeps an empty file distinct from no
    // file data at all.
    request.body = createBody(parameters, boundary, profileJson, fileStream, fileName);

    RestExchange::sendAndWait(lease.session(), request, completion);
    log(call.end, LogLevel::Info, where);
}

QString CorvaneRestApvEduridr::generateBoundary() const { return m_helper.generateBoundary(); }

QByteArray CorvaneRestApvEduridr::createBody(const QJsonObject& parameters, const QString& boundaryDelimiter,
                                             const std::optional<QByteArray>& profileData,
                                             const std::optional<QByteArray>& data, const QString& filename) const
{
    return m_helper.createBody(parameters.toVariantMap(), boundaryDelimiter, profileData, data, filename);
}
