/*
 * Sends one blocking HTTP request per call through libcurl and returns status, headers and body as
 * a plain value. The client's request methods end in perform(), which opens and closes its own
 * curl handle, so no connection, cookie or login state passes from one request to the next. Two C
 * callbacks fill the response while the transfer runs. The free functions at the end build the
 * paths and bodies that tests hand to the client.
 */
#include "TestClient.h"

#include <QJsonDocument>
#include <QUrl>

#include <curl/curl.h>

namespace {

// libcurl may deliver a body in several pieces, so each call appends. Returning anything but size
// * count would make libcurl abort the transfer.
size_t collectBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

size_t collectHeader(char* data, size_t size, size_t count, void* target)
{
    // libcurl passes one complete header line per call, without a closing zero byte, so the length
    // has to come from size * count.
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        static_cast<HttpResponse*>(target)->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return size * count;
}

}  // namespace

// The first match in order of arrival wins. An absent header and an empty one both give an empty
// array; hasHeader() tells them apart.
QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpResponse::hasHeader(const QByteArray& name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// A body that is not JSON, or is not an object at its top level, gives an empty object, so a test
// sees missing members instead of a parse error.
QJsonObject HttpResponse::json() const { return QJsonDocument::fromJson(body).object(); }

TestClient::TestClient(QString baseUrl, QString caFile)
    : m_baseUrl(std::move(baseUrl)), m_caFile(std::move(caFile))
{
}

HttpResponse TestClient::send(const QByteArray& method, const QString& path, const QList<QByteArray>& headers,
                              const QByteArray& body) const
{
    return perform(method, path, headers, body, {});
}

HttpResponse TestClient::ntlmGet(const QString& path, const QString& credentials) const
{
    return perform("GET", path, {}, {}, credentials);
}

HttpResponse TestClient::perform(const QByteArray& method, const QString& path, const QList<QByteArray>& headers,
                                 const QByteArray& body, const QString& ntlmCredentials) const
{
    HttpResponse response;
    CURL* curl = curl_easy_init();
    if (!curl)
        return response;
    const QByteArray url = (m_baseUrl + path).toUtf8();
    const QByteArray ca = m_caFile.toUtf8();
    curl_slist* list = nullptr;
    for (const QByteArray& header : headers)
        list = curl_slist_append(list, header.constData());
    // Without this libcurl adds "Expect: 100-continue" to larger bodies, which no client of ours sends.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    // This replaces only the method word; whether a body goes out depends on the POSTFIELDS
    // options below.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    const QByteArray userAndPassword = ntlmCredentials.toUtf8();
    if (!userAndPassword.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_NTLM));
        curl_easy_setopt(curl, CURLOPT_USERPWD, userAndPassword.constData());
    }
    // An empty POST or PUT still takes this branch, so it is sent with a body of length zero. A
    // GET with a body takes it too and stays a GET because of CUSTOMREQUEST.
    if (!body.isEmpty() || method == "POST" || method == "PUT") {
        // libcurl keeps this pointer without copying the bytes, so body must stay alive until the
        // transfer is over.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        // With the explicit size a zero byte inside the body does not end it early.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);
    // On a failure or after the 20 second limit, status stays 0, even if some headers or body
    // bytes have already arrived.
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // The handle refers to the list during the transfer, so it can only be freed afterwards.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return response;
}

HttpResponse TestClient::get(const QString& path, const QString& token) const
{
    // With an empty token nothing follows the colon, and libcurl then leaves the header out, which
    // makes this a request without a token.
    return send("GET", path, {"X-Auth-Token: " + token.toUtf8(), "Content-Type: application/json", "Accept: */*"});
}

HttpResponse TestClient::postForm(const QString& path, const QByteArray& form) const
{
    return send("POST", path, {"Content-Type: application/x-www-form-urlencoded; charset=utf-8"}, form);
}

QString libraryPath(const QString& rest, const QString& library)
{
    return "/api/v2/customers/42/libraries/" + library + rest;
}

// The file bytes go in unchanged, zero bytes included, so the boundary must not occur in them. The
// file name is not escaped and must not hold a quote.
QByteArray clientMultipart(const QByteArray& boundary, const QJsonObject& docProfile, const QString& fileName,
                           const QByteArray& bytes)
{
    const QJsonObject profile{{"doc_profile", docProfile}, {"warnings_for_required_and_disabled_fields", true}};
    return "\r\n--" + boundary + "\r\n" +
           "Content-Disposition: form-data;name=\"profile\";Content-Type=\"application/json\" \r\n"
           "charset=utf-8 \r\n"
           "Content-Transfer-Encoding: 8bit \r\n"
           "\r\n" +
           QJsonDocument(profile).toJson(QJsonDocument::Indented) + "\r\n--" + boundary + "\r\n" +
           "Content-Disposition: form-data;name =\"myFile\";filename=\"" + fileName.toUtf8() + "\" \r\n" +
           "Content-Type: application/octet-stream;charset=ISO-8859-1 \r\n"
           "\r\n" +
           bytes + "\r\n--" + boundary + "--\r\n";
}

QByteArray formEncoded(const QList<QPair<QString, QString>>& fields)
{
    QByteArray form;
    for (const auto& [name, value] : fields) {
        if (!form.isEmpty())
            form += '&';
        // Name and value are encoded before joining, so their own separators survive: "a b" with
        // "c&d" becomes "a%20b=c%26d".
        form += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return form;
}
