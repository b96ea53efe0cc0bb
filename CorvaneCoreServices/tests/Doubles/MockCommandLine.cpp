/*
 * Keeps one optional argument list in a function-local static; until a test sets it, readers get
 * an empty list and a count of 0.
 */
#include "Doubles/MockCommandLine.h"

#include <optional>

namespace {

std::optional<QStringList>& storedArguments()
{
    static std::optional<QStringList> arguments;
    return arguments;
}

}  // namespace

QStringList MockCommandLine::arguments()
{
    return storedArguments().value_or(QStringList());
}

void MockCommandLine::setArguments(const QStringList& arguments)
{
    storedArguments() = arguments;
}

std::int32_t MockCommandLine::argc()
{
    return std::int32_t(arguments().size());
}
