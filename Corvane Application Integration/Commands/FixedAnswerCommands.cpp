/*
 * Answers every call the same way, whatever the parameters, and keeps no state.
 */
#include "Commands/FixedAnswerCommands.h"

bool FixedAnswerCommand::initialize(const QVariantMap&)
{
    return true;
}

bool FixedAnswerCommand::update()
{
    return true;
}

CommandResult FixedAnswerCommand::execute()
{
    return {{false}, {QString()}, {QString()}, {QString()}};
}
