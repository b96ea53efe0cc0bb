// The privileged helper with one fault for the uninstaller's tests: a test
// puts it in the installed helper's place. It is the helper in every way,
// except that the forward run of task 7 does its work and then answers that
// it failed, as a task does whose file could not be moved.

#include "HelperLog.h"
#include "HelperService.h"
#include "PrivilegedTaskRunnerHelper.h"

namespace {

constexpr qint64 kFaultyTask = 7;

class FaultyHelper : public PrivilegedTaskRunnerHelper {
public:
    using PrivilegedTaskRunnerHelper::PrivilegedTaskRunnerHelper;

    TaskReply runTaskNumber(qint64 number, bool rollBack) override
    {
        TaskReply reply = PrivilegedTaskRunnerHelper::runTaskNumber(number, rollBack);
        if (number == kFaultyTask && !rollBack)
            reply = {false, reply.description, QStringLiteral("An injected fault")};
        return reply;
    }
};

}  // namespace

int main()
{
    return HelperService::run([](const QString& systemRoot, uid_t peerUid, HelperLog& log) {
        return std::make_unique<FaultyHelper>(systemRoot, peerUid, log);
    });
}
