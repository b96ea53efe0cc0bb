#pragma once

#include "Support/TestHome.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace CorvaneTest {

// Makes the web views of this process trust a CA, as a user's system does:
// through the NSS database in the home, which Chromium reads when its first
// network context starts. So call it before the first web view of the process.
// Empty when it worked, else what certutil said.
inline QString trustInWebViews(const QString& caFile)
{
    const QString database = QDir(currentHome().home()).filePath(QStringLiteral(".pki/nssdb"));
    QDir().mkpath(database);
    const QString location = QStringLiteral("sql:") + database;
    const auto certutil = [](const QStringList& arguments) -> QString {
        QProcess process;
        process.start(QStringLiteral("certutil"), arguments);
        if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QStringLiteral("certutil %1: %2%3")
                .arg(arguments.join(' '), process.errorString(), QString::fromLocal8Bit(process.readAllStandardError()));
        return {};
    };
    if (QString problem = certutil({"-d", location, "-N", "--empty-password"}); !problem.isEmpty())
        return problem;
    return certutil({"-d", location, "-A", "-t", "C,,", "-n", "corvane-test-ca", "-i", caFile});
}

}  // namespace CorvaneTest
