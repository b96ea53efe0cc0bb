// The privileged helper with a fault, for the tests: a test puts it in the
// installed helper's place, and the file "<its own path>.fault" says which
// fault, one line of words:
//   fail <task>            the forward run of the task does its work and then
//                          answers that it failed, as a task does whose file
//                          could not be moved
//   die <task> <entries>   the helper is killed in the forward run of the task
//                          once it moved that many of the task's entries
//   die <task>             the helper is killed once the forward run of the
//                          task ended, before it answers
//   hold <task> <entries>  the forward run of the task waits, once it moved
//                          that many of its entries, until the file
//                          "<its own path>.go" is there; meanwhile the file
//                          "<its own path>.held" says it waits
//   hold <task>            the same once the forward run of the task ended,
//                          before it answers
//   die-rollback <task>    the helper is killed once it put the task back,
//                          before it answers
//   die-rollback <task> <entries>
//                          the helper is killed in the rollback of the task
//                          once it put back that many of the task's entries
//   die-ended              the helper is killed once the run's folder has its
//                          ended name, before it is removed
//   give-up <seconds>      the helper waits only that long for another helper
//                          that still works on the user's run
// In every other way it is the helper.

#include "HelperLog.h"
#include "HelperService.h"
#include "PrivilegedTaskRunnerHelper.h"

#include <QFile>
#include <QStringList>

#include <csignal>
#include <climits>

#include <unistd.h>

namespace {

struct Fault {
    QString kind;
    qint64 task = -1;
    int entries = 0;
};

QString selfPath()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return QFile::decodeName(QByteArray(self, length > 0 ? length : 0));
}

Fault readFault()
{
    QFile file(selfPath() + ".fault");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList words = QString::fromUtf8(file.readAll()).simplified().split(' ');
    return {words.value(0), words.value(1).toLongLong(), words.value(2).toInt()};
}

[[noreturn]] void die() { ::raise(SIGKILL); ::_exit(137); }

class FaultyHelper : public PrivilegedTaskRunnerHelper {
public:
    FaultyHelper(const QString& systemRoot, uid_t peerUid, HelperLog& log)
        : PrivilegedTaskRunnerHelper(systemRoot, peerUid, log), m_fault(readFault())
    {
    }

    TaskReply runTaskNumber(qint64 number, bool rollBack) override
    {
        m_task = rollBack ? -1 : number;
        m_rollingBack = rollBack ? number : -1;
        m_moved = 0;
        TaskReply reply = PrivilegedTaskRunnerHelper::runTaskNumber(number, rollBack);
        if (number == m_fault.task && !rollBack && m_fault.kind == QLatin1String("fail"))
            reply = {false, reply.description, QStringLiteral("An injected fault")};
        if (number == m_fault.task && m_fault.entries == 0 &&
            m_fault.kind == QLatin1String(rollBack ? "die-rollback" : "die"))
            die();
        if (number == m_fault.task && m_fault.entries == 0 && !rollBack && m_fault.kind == QLatin1String("hold"))
            hold();
        return reply;
    }

protected:
    NoFollowFiles::Outcome moveAway(const Place& place) override
    {
        const NoFollowFiles::Outcome moved = PrivilegedTaskRunnerHelper::moveAway(place);
        if (!moved.isDone() || m_task != m_fault.task || ++m_moved != m_fault.entries)
            return moved;
        if (m_fault.kind == QLatin1String("die"))
            die();
        if (m_fault.kind == QLatin1String("hold"))
            hold();
        return moved;
    }

    bool goesOn() override
    {
        if (m_rollingBack == m_fault.task && m_fault.kind == QLatin1String("die-rollback") && ++m_moved == m_fault.entries)
            die();
        return PrivilegedTaskRunnerHelper::goesOn();
    }

    void runEnded() override
    {
        if (m_fault.kind == QLatin1String("die-ended"))
            die();
    }

    std::chrono::milliseconds otherHelperWait() const override
    {
        // The fault's number is the seconds.
        return m_fault.kind == QLatin1String("give-up") ? std::chrono::seconds(m_fault.task)
                                                         : PrivilegedTaskRunnerHelper::otherHelperWait();
    }

private:
    static void hold()
    {
        QFile held(selfPath() + ".held");
        held.open(QIODevice::WriteOnly);
        held.close();
        while (!QFile::exists(selfPath() + ".go"))
            ::usleep(20000);
    }

    Fault m_fault;
    qint64 m_task = -1;
    qint64 m_rollingBack = -1;
    int m_moved = 0;
};

}  // namespace

int main()
{
    return HelperService::run([](const QString& systemRoot, uid_t peerUid, HelperLog& log) {
        return std::make_unique<FaultyHelper>(systemRoot, peerUid, log);
    });
}
