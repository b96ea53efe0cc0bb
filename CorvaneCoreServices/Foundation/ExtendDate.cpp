/*
 * Formats a date by walking a pattern from left to right, one run of equal letters at a time.
 * toLocalStringWithFormat converts the date to local time once, sends quoted text to appendQuoted,
 * copies other characters as they are and hands each run of an ASCII letter to field. The letter
 * picks the part of the date and the run's length its width or style; zone letters go on to
 * zoneField. Nothing is kept between calls.
 */
#include "Foundation/ExtendDate.h"

#include <cstdlib>

#include <array>

namespace {

constexpr std::array<const char*, 12> MonthNames = {"January", "February", "March", "April", "May", "June",
                                                   "July", "August", "September", "October", "November",
                                                   "December"};
// Starts with Monday because dayOfWeek() counts from 1 for Monday to 7 for Sunday.
constexpr std::array<const char*, 7> DayNames = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                 "Friday", "Saturday", "Sunday"};

QString padded(qint64 number, qsizetype width)
{
    // The width is a minimum: 7 at width 2 gives "07", while 2024 at width 1 keeps its four
    // digits.
    return QString::number(number).rightJustified(width, '0');
}

// A full name shortened the way the pattern's letter count asks.
QString named(const QString& fullName, qsizetype count)
{
    if (count == 4)
        return fullName;
    // "January" gives "J" for five or more letters and "Jan" for three or fewer, so E and EE read
    // like EEE.
    return count >= 5 ? fullName.left(1) : fullName.left(3);
}

// An offset from UTC as "+hh", "+hhmm" or "+hh:mm"; zero is "Z" where `zulu`.
QString offsetText(int offsetSeconds, bool withMinutes, bool withColon, bool zulu)
{
    if (offsetSeconds == 0 && zulu)
        return "Z";
    // The sign is written apart, so the division works on the absolute value: -12600 seconds are
    // 210 minutes, written "-03:30" with a colon.
    const int minutes = std::abs(offsetSeconds) / 60;
    QString text = (offsetSeconds < 0 ? "-" : "+") + padded(minutes / 60, 2);
    // An offset that is no whole number of hours shows its minutes even when they were not asked
    // for: 19800 seconds with a single x gives "+0530", 3600 gives "+01".
    if (withMinutes || minutes % 60 != 0)
        text += (withColon ? ":" : "") + padded(minutes % 60, 2);
    return text;
}

QString zoneField(char16_t letter, qsizetype count, const QDateTime& local)
{
    // The offset in force at this very date, so summer and winter dates can differ in the same
    // zone.
    const int offset = local.offsetFromUtc();
    switch (letter) {
    case 'Z':
        if (count == 4)
            return offset == 0 ? "GMT" : "GMT" + offsetText(offset, true, true, false);
        return count == 5 ? offsetText(offset, true, true, true) : offsetText(offset, true, false, false);
    case 'X':
    case 'x': {
        const bool zulu = letter == 'X';
        if (count == 1)
            return offsetText(offset, false, false, zulu);
        // Three and five letters take the colon, other counts above one do not: at 7200 seconds
        // XXX gives "+02:00" and XX "+0200". At zero X gives "Z" and x digits.
        return offsetText(offset, true, count == 3 || count == 5, zulu);
    }
    default:  // 'z'
        return local.timeZoneAbbreviation();
    }
}

QString field(char16_t letter, qsizetype count, const QDateTime& local)
{
    const QDate date = local.date();
    const QTime time = local.time();
    switch (letter) {
    case 'G':
        return date.year() > 0 ? (count == 4 ? "Anno Domini" : "AD") : (count == 4 ? "Before Christ" : "BC");
    case 'y':
        // Only yy cuts the year, 2024 to "24"; any other count is a minimum width.
        return count == 2 ? padded(date.year() % 100, 2) : padded(date.year(), count);
    case 'M':
    case 'L':
        return count <= 2 ? padded(date.month(), count) : named(MonthNames[date.month() - 1], count);
    case 'd':
        return padded(date.day(), count);
    case 'D':
        return padded(date.dayOfYear(), count);
    case 'E':
        return named(DayNames[date.dayOfWeek() - 1], count);
    case 'a':
        return time.hour() < 12 ? "AM" : "PM";
    case 'H':
        return padded(time.hour(), count);
    case 'h':
        // The 12-hour clock has no zero: hours 0 and 12 both give 12, and 13 gives 1.
        return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, count);
    case 'k':
        // Here the day runs from 1 to 24, so midnight is 24.
        return padded(time.hour() == 0 ? 24 : time.hour(), count);
    case 'K':
        return padded(time.hour() % 12, count);
    case 'm':
        return padded(time.minute(), count);
    case 's':
        return padded(time.second(), count);
    case 'S':
        // These are digits of a fraction, cut and filled on the right, not a number padded on the
        // left: 45 ms is "045", so SS gives "04" and SSSS "0450".
        return padded(time.msec(), 3).left(count).leftJustified(count, '0');
    case 'Z':
    case 'X':
    case 'x':
    case 'z':
        return zoneField(letter, count, local);
    default:
        return QString(count, QChar(letter));
    }
}

// Appends the quoted text that starts at `quote` and gives the position after
// it. Two apostrophes stand for one, inside quotes or out; an unclosed quote
// runs to the end.
qsizetype appendQuoted(const QString& pattern, qsizetype quote, QString& result)
{
    // Tested before the loop, which would otherwise take the second apostrophe as the closing one
    // and write nothing.
    if (quote + 1 < pattern.size() && pattern[quote + 1] == '\'') {
        result += '\'';
        return quote + 2;
    }
    qsizetype i = quote + 1;
    while (i < pattern.size()) {
        if (pattern[i] == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                result += '\'';
                i += 2;
                continue;
            }
            return i + 1;
        }
        result += pattern[i++];
    }
    // Equals the pattern's size here, which also ends the caller's loop.
    return i;
}

}  // namespace

QString ExtendDate::toLocalStringWithFormat(const QDateTime& date, const QString& dateFormat)
{
    const QDateTime local = date.toLocalTime();
    QString result;
    qsizetype i = 0;
    while (i < dateFormat.size()) {
        const QChar c = dateFormat[i];
        if (c == '\'') {
            i = appendQuoted(dateFormat, i, result);
            continue;
        }
        if (!c.isLetter() || c.unicode() > 0x7f) {
            result += c;
            ++i;
            continue;
        }
        qsizetype run = i;
        while (run < dateFormat.size() && dateFormat[run] == c)
            ++run;
        result += field(c.unicode(), run - i, local);
        i = run;
    }
    return result;
}

QString ExtendDate::description(const QDateTime& date)
{
    // Converted to UTC first, because the offset after it is fixed text.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}
