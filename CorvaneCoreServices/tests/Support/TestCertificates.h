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
};

// Reuses the files when `folder` already holds them.
TestCertificates makeTestCertificates(const QString& folder);

}  // namespace CorvaneTest
