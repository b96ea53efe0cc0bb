#pragma once

#include <QDateTime>
#include <QString>

// Writes dates with Unicode date-format patterns ("yyyy-MM-dd'T'HH:mm:ssZZZZZ").
// Month and day names are English and digits Western whatever the user's
// locale, because the results go to the server and into files.
class ExtendDate {
public:
    ExtendDate() = delete;

    // The date in the local time zone, written with the pattern. Letters the
    // pattern language does not define are written as they stand.
    static QString toLocalStringWithFormat(const QDateTime& date, const QString& dateFormat);
    // The date as the platform describes one by default: UTC, "yyyy-MM-dd HH:mm:ss +0000".
    static QString description(const QDateTime& date);
};
