#pragma once

#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace CorvaneTest {

struct Finished {
    bool ended = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a program of the desktop to its end with the test's environment and the given additions.
inline Finished runToEnd(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& additions = QProcessEnvironment())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(additions);
    TestProcess process(program, arguments, environment);
    Finished run;
    run.ended = process.waitForExit(std::chrono::seconds(120));
    run.exitCode = process.exitCode();
    run.standardOutput = process.standardOutput();
    run.standardError = process.standardError();
    return run;
}

inline const QString kInstallScript = QStringLiteral(CORVANE_SOURCE_DIR "/scripts/install");

inline Finished runInstall(const QStringList& arguments, const QProcessEnvironment& additions = QProcessEnvironment())
{
    return runToEnd(kInstallScript,
                    arguments + QStringList{"--root", currentHome().systemRoot(), "--build", CORVANE_BUILD_DIR},
                    additions);
}

// The built suite installed into the test's system root and registered in its home.
class InstalledSuite : public testing::Test {
protected:
    void SetUp() override
    {
        const Finished install = runInstall({});
        ASSERT_TRUE(install.ended);
        ASSERT_EQ(install.exitCode, 0) << install.standardError.toStdString();
    }
};

}  // namespace CorvaneTest
