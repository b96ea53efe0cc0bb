#pragma once

#include <QString>

namespace CorvaneTest {

// A certificate authority and a server certificate it signed for 127.0.0.1 and
// localhost, made with the openssl tool into `folder`.
struct TestCertificates {
    QString caFile;
    QString certificateFile;
    QString keyFile;
    bool ok = false;
    // Why nothing could be made or reused, for the user.
    QString problem;
};

// Reuses the files when `folder` already holds them. A user who trusts this
// authority trusts whoever holds its key: so the folder must be private to the
// user (made with mode 0700 when missing) and its keys too, else nothing is used.
TestCertificates makeTestCertificates(const QString& folder);

}  // namespace CorvaneTest
