#pragma once

#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace CorvaneTest {

namespace WebViewTrustDetail {

// Empty when certutil did it, else what it said.
inline QString certutil(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("certutil"), arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("certutil %1: %2%3")
            .arg(arguments.join(' '), process.errorString(), QString::fromLocal8Bit(process.readAllStandardError()));
    return {};
}

// The process's one NSS database, made at the first call; empty on failure,
// with the reason in `problem`.
inline QString processDatabase(QString* problem)
{
    static const QString folder = processFolder() + QStringLiteral("/nssdb");
    static QString made;
    if (made.isEmpty() && QDir().mkpath(folder)) {
        *problem = certutil({"-d", "sql:" + folder, "-N", "--empty-password"});
        if (problem->isEmpty())
            made = folder;
    }
    return made;
}

// Chromium reads the NSS database of the home it starts in, once per process,
// and keeps using it when a later case has another home: so each home's
// database is a link to the process's one.
inline QString linkIntoCurrentHome()
{
    QString problem;
    const QString database = processDatabase(&problem);
    if (database.isEmpty())
        return problem;
    const QString pki = QDir(currentHome().home()).filePath(QStringLiteral(".pki"));
    const QString link = pki + QStringLiteral("/nssdb");
    if (QFile::symLinkTarget(link) == database)
        return {};
    if (!QDir().mkpath(pki) || !QFile::link(database, link))
        return QStringLiteral("cannot link %1 to %2").arg(link, database);
    return {};
}

class LinkEveryHome : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        if (const QString problem = linkIntoCurrentHome(); !problem.isEmpty())
            ADD_FAILURE() << problem.toStdString();
    }
};

}  // namespace WebViewTrustDetail

// Makes the web views of this process trust a CA, as a user's system does:
// through the NSS database in the home, which Chromium reads when its first
// network context starts. Trust given once stays for the rest of the process,
// as on a user's computer. Empty when it worked, else what certutil said.
inline QString trustInWebViews(const QString& caFile)
{
    static QStringList trusted;
    if (const QString problem = WebViewTrustDetail::linkIntoCurrentHome(); !problem.isEmpty())
        return problem;
    if (trusted.contains(caFile))
        return {};
    QString problem;
    const QString database = WebViewTrustDetail::processDatabase(&problem);
    problem = WebViewTrustDetail::certutil(
        {"-d", "sql:" + database, "-A", "-t", "C,,", "-n", "corvane-test-ca-" + QString::number(trusted.size()), "-i", caFile});
    if (problem.isEmpty())
        trusted << caFile;
    return problem;
}

// For a main whose cases show web views one after another in one process:
// every case's home gets the process's certificate database before the case
// starts, so the first web view, whichever case makes it, starts Chromium
// with the database that later trust goes into. Call after
// installFreshHomePerTest().
inline void shareWebViewTrustAcrossCases()
{
    testing::UnitTest::GetInstance()->listeners().Append(new WebViewTrustDetail::LinkEveryHome);
}

}  // namespace CorvaneTest
