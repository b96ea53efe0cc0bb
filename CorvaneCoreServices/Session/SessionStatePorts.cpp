#include "Session/Global.h"

#include "Foundation/SessionStateSource.h"

#include <memory>

namespace {

// What the shared constants read of the session, answered live from Global.
class GlobalSessionState : public SessionStateSource {
public:
    QString serverURL() const override { return Global::ServerURL(); }
    QString cacheDirectory() const override { return Global::getCacheDirectory(); }
};

}  // namespace

void Global::installPorts()
{
    SessionStateSource::install(std::make_shared<GlobalSessionState>());
}
