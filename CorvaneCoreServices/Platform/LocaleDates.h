#pragma once

#include <QDateTime>
#include <QString>

// Dates written the way the user's locale writes them.
namespace LocaleDates {

// `moment` in the medium date style and the medium time style of the user's
// locale (from LC_ALL, LC_TIME or LANG) and the local time zone, such as
// "Mar 5, 2024, 2:07:09 PM" in American English or "05.03.2024, 14:07:09" in German.
QString mediumDateAndTime(const QDateTime& moment);

}  // namespace LocaleDates
