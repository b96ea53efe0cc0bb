#pragma once

#include "Foundation/Enumerations.h"

#include <QString>

// The answer of an operation whose request a client does not make yet: Error,
// and a text that says so, so that no caller takes it for the server's answer.
namespace RestNotBuilt {

template <typename Result>
Result result(const char* client, const char* operation)
{
    Result answer;
    answer.state = ApiReturnState::Error;
    answer.errorDescription =
        QStringLiteral("The %1 client cannot run %2 yet.").arg(QLatin1String(client), QLatin1String(operation));
    return answer;
}

}  // namespace RestNotBuilt
