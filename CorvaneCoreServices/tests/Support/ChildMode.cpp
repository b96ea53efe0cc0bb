#include "Support/ChildMode.h"

#include <map>
#include <string>

namespace CorvaneTest {

namespace {

const char* kVariable = "CORVANE_TEST_CHILD";

std::map<std::string, std::function<int()>>& modes()
{
    static std::map<std::string, std::function<int()>> registered;
    return registered;
}

}  // namespace

bool registerChildMode(const char* name, std::function<int()> body)
{
    return modes().emplace(name, std::move(body)).second;
}

std::optional<int> runRequestedChildMode()
{
    const QByteArray requested = qgetenv(kVariable);
    if (requested.isEmpty())
        return std::nullopt;
    const auto found = modes().find(requested.toStdString());
    return found == modes().end() ? 127 : found->second();
}

QProcessEnvironment childEnvironment(const QString& mode)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kVariable, mode);
    return environment;
}

}  // namespace CorvaneTest
