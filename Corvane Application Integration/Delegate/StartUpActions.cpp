/*
 * Gives the fallback answers of the start-up actions: queries come back empty, while the link,
 * link-file and save requests log an error naming the road that cannot run. The link and link-file
 * calls also return a failed result, so their caller learns that nothing was done. The shared
 * instance is kept in InstalledPort, which install() writes and installed() reads.
 */
#include "Delegate/StartUpActions.h"

#include "Delegate/InstalledPort.h"
#include "Session/Global.h"

namespace {

void reportMissing(const char* road)
{
    CORVANE_LOG(QStringLiteral("No ") + QString::fromLatin1(road) + QStringLiteral(" is installed"), LogLevel::Error,
                "cvAI:CVL");
}

Common::CVLResult failed()
{
    return {false, {}, ResultType::Error, {}};
}

}  // namespace

std::optional<QString> StartUpActions::verbOf(const QString& /*link*/) const
{
    // The same answer as for a link that does not parse; a caller cannot tell the two apart.
    return std::nullopt;
}

QStringList StartUpActions::documentIDsOf(const QString& /*link*/) const
{
    return {};
}

Common::CVLResult StartUpActions::processCVLLink(Common& /*common*/, const QString& /*cvldlkLink*/,
                                                 bool /*dlkFile*/)
{
    reportMissing("link handling");
    return failed();
}

Common::CVLResult StartUpActions::processDLKFile(Common& /*common*/, const QString& /*dlkFilename*/)
{
    reportMissing("link-file handling");
    return failed();
}

void StartUpActions::saveAndSync(Common& /*common*/)
{
    reportMissing("save and sync");
}

void StartUpActions::invokeHookFunctions(Common& /*common*/, Mode /*mode*/) {}

void StartUpActions::automationFlow(Common& /*common*/, Mode /*mode*/) {}

std::shared_ptr<StartUpActions> StartUpActions::installed()
{
    return InstalledPort<StartUpActions>::get();
}

void StartUpActions::install(std::shared_ptr<StartUpActions> actions)
{
    InstalledPort<StartUpActions>::set(std::move(actions));
}
