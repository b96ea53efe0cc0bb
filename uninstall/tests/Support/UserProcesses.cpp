/*
 * Starts programs under another user's ids through setpriv and tells when the program itself has
 * taken over.
 */
#include "UserProcesses.h"

#include "Support/Wait.h"

#include <QFile>

namespace HelperTest {

std::unique_ptr<CorvaneTest::TestProcess> runAsUser(uid_t uid, const QString& program, const QStringList& arguments,
                                                    const QProcessEnvironment& environment)
{
    // The number serves as user and group id alike.
    const QString id = QString::number(uid);
    return std::make_unique<CorvaneTest::TestProcess>(
        "setpriv", QStringList{"--reuid", id, "--regid", id, "--clear-groups", "--", program} + arguments, environment);
}

bool waitUntilRunning(const CorvaneTest::TestProcess& process, const QString& program)
{
    // setpriv executes the program in its own process, so the process id stays and only this link
    // changes.
    const QString link = "/proc/" + QString::number(process.processId()) + "/exe";
    return CorvaneTest::waitUntil([&] { return QFile::symLinkTarget(link) == program; }, std::chrono::seconds(10));
}

}  // namespace HelperTest
