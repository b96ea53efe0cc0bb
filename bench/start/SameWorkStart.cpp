// The same-work peer of the start-time benchmark: what the integration
// application must do before its first request, written plainly in one
// thread. A Qt Widgets application object; the credentials' reads through
// QtKeychain from the user's Secret Service, one after the other, as the
// application reads them; and one HTTPS GET with libcurl to the server, with
// the token read, the first request the application sends.
//   corvane-same-work-start <url> <service> <token's account> <account>...
// reads the accounts in their order and sends the secret of the token's.
#include <QApplication>
#include <QEventLoop>
#include <QStringList>

#include <qt6keychain/keychain.h>

#include <curl/curl.h>

#include <cstdio>
#include <optional>

namespace {

std::optional<QByteArray> readSecret(const QString& service, const QString& account)
{
    QKeychain::ReadPasswordJob job(service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(account);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.binaryData();
}

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

bool get(const QByteArray& url, const QByteArray& token)
{
    CURL* handle = curl_easy_init();
    if (!handle)
        return false;
    curl_slist* headers = nullptr;
    for (const QByteArray& header : {QByteArray("Content-Type: application/json"), QByteArray("Accept: */*"),
                                     "X-Auth-Token: " + token})
        headers = curl_slist_append(headers, header.constData());
    const QByteArray authorities = qgetenv("SSL_CERT_FILE");
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
    if (!authorities.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.constData());
    const CURLcode code = curl_easy_perform(handle);
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
    return code == CURLE_OK;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 5) {
        std::fputs("usage: corvane-same-work-start <url> <service> <token's account> <account>...\n", stderr);
        return 2;
    }
    const QString service = arguments[2];
    std::optional<QByteArray> token;
    for (qsizetype i = 4; i < arguments.size(); ++i) {
        std::optional<QByteArray> secret = readSecret(service, arguments[i]);
        if (arguments[i] == arguments[3])
            token = std::move(secret);
    }
    if (!token) {
        std::fputs("corvane-same-work-start: the keychain holds no token\n", stderr);
        return 1;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return get(arguments[1].toUtf8(), *token) ? 0 : 1;
}
