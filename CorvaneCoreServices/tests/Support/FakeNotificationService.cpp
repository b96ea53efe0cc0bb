/*
 * Answers desktop notification calls on the session bus and records those that belong to one test.
 * Notify asks the bus for the caller's process id, and NoticeSenders decides through /proc, by
 * HOME or by ancestry, whether that process is the test's. The serve functions run the server as
 * the body of a child process, either filtering by the parent process or recording everything.
 */
#include "Support/FakeNotificationService.h"

#include "Support/FakeBusService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QJsonArray>

#include <unistd.h>

namespace CorvaneTest {

namespace {

// The parent of the process; 0 when it is gone or unreadable. The command name
// in /proc/<pid>/stat is in parentheses and may hold spaces, so the fields are
// read after its last ')'.
pid_t parentOf(pid_t process)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // For "42 (my app) S 7 42" the part after the last ')' splits into S, 7 and 42, so index 1 is
    // the parent, 7. Without simplified() the leading blank would add an empty first field and
    // shift the index.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
    return fields.size() > 1 ? pid_t(fields[1].toLong()) : 0;
}

// The HOME the process was started with; empty when unreadable or unset.
QString startingHome(pid_t process)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(process));
    if (!environ.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& entry : environ.readAll().split('\0'))
        if (entry.startsWith("HOME="))
            return QString::fromLocal8Bit(entry.mid(5));
    return {};
}

}  // namespace

NoticeSenders NoticeSenders::ofThisProcess() { return {::getpid(), qEnvironmentVariable("HOME")}; }

// The home comes from this process's own environment, so the match by home works only when the
// child was started with the test's HOME.
NoticeSenders NoticeSenders::ofParentProcess() { return {::getppid(), qEnvironmentVariable("HOME")}; }

bool NoticeSenders::includes(pid_t sender) const
{
    // senderProcess() gives 0 for a caller it could not identify, and such a caller belongs to no
    // test.
    if (sender <= 0)
        return false;
    // A detached program may have been handed to another parent, so its ancestry no longer leads
    // to the owner and only its home tells. An empty home must not be compared, since
    // startingHome() is also empty for a process it cannot read.
    if (!home.isEmpty() && startingHome(sender) == home)
        return true;
    // The walk ends at process 1, or at the 0 that parentOf() gives once a process in the chain is
    // gone.
    for (pid_t process = sender; process > 1; process = parentOf(process))
        if (process == owner)
            return true;
    return false;
}

pid_t FakeNotificationServer::senderProcess() const
{
    // A direct call from within the process carries no bus message to ask about, so this process
    // counts as the sender.
    if (!calledFromDBus())
        return ::getpid();
    const QDBusReply<uint> pid = connection().interface()->servicePid(message().service());
    return pid.isValid() ? pid_t(pid.value()) : 0;
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expireTimeout)
{
    const pid_t sender = senderProcess();
    if (!m_senders || m_senders->includes(sender)) {
        QJsonObject call{{"app_name", appName},       {"replaces_id", qint64(replacesId)},
                         {"app_icon", appIcon},       {"summary", summary},
                         {"body", body},              {"actions", QJsonArray::fromStringList(actions)},
                         {"hints", QJsonObject::fromVariantMap(hints)}, {"expire_timeout", expireTimeout},
                         {"sender_pid", qint64(sender)}};
        appendCall(m_record, call);
    }
    // Calls that were not recorded advance the id too, so the first id is 1 and those a test
    // receives may have gaps.
    return ++m_lastId;
}

namespace {

int serve(FakeNotificationServer& server)
{
    return serveOnSessionBus(server, QStringLiteral("/org/freedesktop/Notifications"),
                             QStringLiteral("org.freedesktop.Notifications"));
}

}  // namespace

int serveNotifications(const QString& record, const QStringList& capabilities)
{
    FakeNotificationServer server(record, capabilities, NoticeSenders::ofParentProcess());
    return serve(server);
}

int serveEveryonesNotifications(const QString& record)
{
    FakeNotificationServer server(record, {}, std::nullopt);
    return serve(server);
}

QList<QJsonObject> recordedNotifications(const QString& record)
{
    return recordedCalls(record);
}

}  // namespace CorvaneTest
