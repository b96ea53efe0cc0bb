/*
 * Makes or reuses a certificate authority and a server certificate it signed, all as files in one
 * folder. The privacy of the folder and its keys is checked before any file is reused or written.
 * A folder that already holds the result files is then taken as it is; otherwise a chain of
 * openssl runs writes them, each run needing the files of the one before.
 */
#include "Support/TestCertificates.h"

#include "Platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

namespace CorvaneTest {

namespace {

bool openssl(const QString& folder, const QStringList& arguments)
{
    // The arguments name files without a path, so the working directory decides where they land. A
    // tool that cannot start, runs past 30 seconds, crashes or exits non-zero gives false.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

const QStringList kEcKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

// The folder as it is, or made private; a problem text when it cannot be trusted.
QString privateFolderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    // exists() follows links, so a dangling link looks missing; isSymLink() sends it to the trust
    // check instead of mkdir.
    if (!info.exists() && !info.isSymLink()) {
        QDir().mkpath(info.absolutePath());
        // The mode is given at creation, so the folder is at no moment open to others; mkpath
        // above makes only its parents.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
            return "cannot make the certificate folder " + folder;
    }
    if (!PrivateFolder::isTrusted(folder))
        return "the certificate folder " + folder +
               " is not private to this user: it must be a folder (not a symbolic link) owned by the user, "
               "with mode 0700";
    return {};
}

QString keyProblem(const QString& key)
{
    // A missing key is no problem, as it is made later.
    if (QFile::exists(key) && !PrivateFolder::isTrusted(key, false))
        return "the key " + key + " is not private to this user: it must be a file owned by the user, with mode 0600";
    return {};
}

}  // namespace

TestCertificates makeTestCertificates(const QString& folder)
{
    TestCertificates result{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key", false, {}};
    result.problem = privateFolderProblem(folder);
    for (const QString& key : {folder + "/ca.key", result.keyFile}) {
        if (result.problem.isEmpty())
            result.problem = keyProblem(key);
    }
    if (!result.problem.isEmpty())
        return result;
    // ca.key is not required here: it is needed only to sign, and reuse signs nothing.
    if (QFile::exists(result.caFile) && QFile::exists(result.certificateFile) && QFile::exists(result.keyFile)) {
        result.ok = true;
        return result;
    }

    QFile extensions(folder + "/server.ext");
    if (!extensions.open(QIODevice::WriteOnly))
        return result;
    // Passed to the signing run by -extfile. Clients match the host they connect to against
    // subjectAltName, so both the address and the name are listed.
    extensions.write("basicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n"
                     "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    extensions.close();

    // The first run makes the authority, the second the server's key and request, the third signs
    // that request; && stops at the first failure.
    result.ok = openssl(folder, QStringList{"req", "-x509"} + kEcKey +
                                    QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3650", "-subj",
                                                "/CN=Corvane Test CA", "-addext",
                                                "basicConstraints=critical,CA:TRUE", "-addext",
                                                "keyUsage=critical,keyCertSign,cRLSign"}) &&
                openssl(folder, QStringList{"req"} + kEcKey +
                                    QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}) &&
                openssl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                                 "-CAcreateserial", "-out", "server.pem", "-days", "3650", "-extfile", "server.ext"});
    if (!result.ok) {
        result.problem = "cannot make the test certificates in " + folder;
        return result;
    }
    for (const QString& key : {folder + "/ca.key", result.keyFile})
        QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return result;
}

}  // namespace CorvaneTest
