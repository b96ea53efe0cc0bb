/*
 * Picks the link out of the arguments. Both argc and the list's size are checked, since the caller
 * supplies them separately and at(2) needs three entries.
 */
#include "Commands/WCmdLineArgs.h"

#include "Session/Global.h"

WCmdLineArgs::WCmdLineArgs(std::int32_t argc, std::optional<QStringList> args)
    : argc(argc)
    , arguments(std::move(args))
{
}

void WCmdLineArgs::Parse()
{
    if (!arguments || argc < 3 || arguments->size() < 3)
        return;
    if (arguments->at(1) != QStringLiteral("/L")) {
        CORVANE_LOG(QStringLiteral("Parmeter is not CVL link"), LogLevel::Info, QStringLiteral("cvAI:CMMN:CVL"));
        return;
    }
    _cvl = arguments->at(2);
}
