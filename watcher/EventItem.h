#pragma once

#include <QString>

// The event items of the checkout-folder watcher, "<time>:<kind>", as the polling reads them.
namespace EventItem {

// The text after the last ":", empty when there is none.
inline QString kindOf(const QString& item)
{
    const qsizetype colon = item.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : item.mid(colon + 1);
}

// The item as the log shows it; "nil" for none.
inline QString described(const QString& item) { return item.isEmpty() ? QStringLiteral("nil") : item; }

}  // namespace EventItem
