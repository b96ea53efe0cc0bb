#include "Support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace CorvaneTest {

namespace {

bool openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

const QStringList kEcKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

}  // namespace

TestCertificates makeTestCertificates(const QString& folder)
{
    QDir().mkpath(folder);
    TestCertificates result{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
    if (QFile::exists(result.caFile) && QFile::exists(result.certificateFile) && QFile::exists(result.keyFile)) {
        result.ok = true;
        return result;
    }

    QFile extensions(folder + "/server.ext");
    if (!extensions.open(QIODevice::WriteOnly))
        return result;
    extensions.write("basicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n"
                     "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    extensions.close();

    result.ok = openssl(folder, QStringList{"req", "-x509"} + kEcKey +
                                    QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3650", "-subj",
                                                "/CN=Corvane Test CA", "-addext",
                                                "basicConstraints=critical,CA:TRUE", "-addext",
                                                "keyUsage=critical,keyCertSign,cRLSign"}) &&
                openssl(folder, QStringList{"req"} + kEcKey +
                                    QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}) &&
                openssl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                                 "-CAcreateserial", "-out", "server.pem", "-days", "3650", "-extfile", "server.ext"});
    return result;
}

}  // namespace CorvaneTest
