/*
 * Gives log levels and browsers their words by indexing arrays laid out in raw-value order.
 */
#include "Foundation/Enumerations.h"

QString description(LogLevel level)
{
    static constexpr std::array<const char*, 4> words{"INFO", "WARNING", "DEBUG", "ERROR"};
    return QString::fromLatin1(words[static_cast<std::size_t>(level)]);
}

QString description(BrowserType browser)
{
    static constexpr std::array<const char*, 3> names{"Default", "Chrome", "Safari"};
    // Browser values start at 1, so Chrome (2) reads index 1.
    return QString::fromLatin1(names[static_cast<std::size_t>(browser) - 1]);
}
