/*
 * Turns the certificate files in a folder into a TLS configuration for the server and hands on the
 * CA's path. Each failing step writes its explanation through `problem`, which must not be null,
 * and gives nothing.
 */
#include "TlsSetup.h"

#include "Support/TestCertificates.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace TestServer {

std::optional<Tls> setUpTls(const QString& folder, QString* problem)
{
    const CorvaneTest::TestCertificates files = CorvaneTest::makeTestCertificates(folder);
    if (!files.ok) {
        *problem = files.problem;
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(files.certificateFile);
    QFile keyFile(files.keyFile);
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        *problem = "cannot read the server certificate or key in " + folder;
        return std::nullopt;
    }
    const QByteArray keyBytes = keyFile.readAll();
    // QSslKey has to be told the algorithm and is null when the bytes do not fit it, so EC is
    // tried first and RSA second.
    QSslKey key(keyBytes, QSsl::Ec);
    if (key.isNull())
        key = QSslKey(keyBytes, QSsl::Rsa);
    if (key.isNull()) {
        *problem = "cannot load the server key " + files.keyFile;
        return std::nullopt;
    }
    Tls tls;
    tls.configuration = QSslConfiguration::defaultConfiguration();
    tls.configuration.setLocalCertificateChain(chain);
    tls.configuration.setPrivateKey(key);
    // Clients are not asked for a certificate.
    tls.configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.caFile = files.caFile;
    return tls;
}

}  // namespace TestServer
