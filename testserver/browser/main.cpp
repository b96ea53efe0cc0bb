// corvane-test-browser: a browser in miniature for tests and the demo. Given a
// web address, it loads it as a browser does, following the server's redirects
// between web addresses, and hands an address of any other scheme (the return
// of a sign-in, a document link) to the desktop with xdg-open, as a browser
// hands over the links it cannot show. It trusts the certificates that
// SSL_CERT_FILE names beside the system's. Exit status: 0 once a page was
// shown or the address handed over, 1 when loading failed, 64 for a bad call,
// else xdg-open's own status.

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTextStream>
#include <QUrl>

#include <memory>

namespace {

constexpr int kMaximumRedirects = 10;
constexpr int kTimeoutMs = 30000;

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

void trustTheTestAuthority()
{
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (file.isEmpty())
        return;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(file));
    QSslConfiguration::setDefaultConfiguration(tls);
}

// The address a load ends on: the page's own, or the one of another scheme
// that a redirect points to; empty when a load failed.
QUrl load(QNetworkAccessManager& network, QUrl address)
{
    for (int redirects = 0; redirects <= kMaximumRedirects; ++redirects) {
        QNetworkRequest request(address);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(kTimeoutMs);
        const std::unique_ptr<QNetworkReply> reply(network.get(request));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (!target.isValid())
            return reply->error() == QNetworkReply::NoError ? address : QUrl();
        address = address.resolved(target.toUrl());
        if (!isWebAddress(address))
            return address;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTextStream err(stderr);
    const QStringList arguments = application.arguments().mid(1);
    const QUrl address(arguments.value(0), QUrl::StrictMode);
    if (arguments.size() != 1 || !isWebAddress(address)) {
        err << "usage: corvane-test-browser <http or https address>" << Qt::endl;
        return 64;
    }
    trustTheTestAuthority();
    QNetworkAccessManager network;
    const QUrl end = load(network, address);
    if (end.isEmpty()) {
        err << "corvane-test-browser: the page could not be loaded" << Qt::endl;
        return 1;
    }
    if (isWebAddress(end))
        return 0;
    // A browser writes a scheme in lower case, as URLs have it.
    return QProcess::execute(QStringLiteral("xdg-open"), {end.toString(QUrl::FullyEncoded)});
}
