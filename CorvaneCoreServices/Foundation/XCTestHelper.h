#pragma once

#include <QString>

// Whether the process runs under unit tests, and folder lookups for tests.
class XCTestHelper {
public:
    XCTestHelper() = delete;

    // True when the environment holds "UnitTest", whatever its value (also empty).
    static bool isRunningTests();
    // The session token that a sign-in answers in a unit-test run; the server never issued it.
    static inline const QString testRunToken = QStringLiteral("T3stS3ss10nT0k3nF0rUn1tT35t1ngAB9");
    // The home folder when checked-out documents live there, else the Documents folder.
    static QString getDocumentsDirectory();
    static QString getLibraryDirectory();
    // True only for a folder; false for a file or a missing path.
    static bool directoryExistsAtPath(const QString& path);
};
