#include "Platform/UrlSchemes.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<const char*, const char*>, 6> kSchemes{{
    {"corvApp", "com.corvane.vellagent"},
    // The callback of a sign-in in the browser, which the agent completes.
    {"vfmApp", "com.corvane.vellagent"},
    // The reader's menu actions.
    {"cvlmenu", "com.corvane.vellagent"},
    {"corvOpen", "com.corvane.useractionwatcher"},
    {"corvNotify", "com.corvane.useractionwatcher"},
    {"cvl", "com.corvane.vellmac2"},
}};

}  // namespace

QString UrlSchemes::bundleIdentifierForScheme(const QString& scheme)
{
    for (const auto& [name, bundleIdentifier] : kSchemes) {
        if (scheme.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(bundleIdentifier);
    }
    return {};
}
