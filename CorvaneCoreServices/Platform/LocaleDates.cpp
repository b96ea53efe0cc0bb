#include "Platform/LocaleDates.h"

#include <QLocale>
#include <QtGlobal>

#include <memory>
#include <optional>

#include <unicode/udat.h>

namespace LocaleDates {

namespace {

struct FormatClose {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

// The locale that formats times, by the precedence of the C library:
// "de_DE.UTF-8@euro" gives "de_DE". The C locale writes as American English.
QByteArray timeLocale()
{
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        QByteArray value = qgetenv(variable);
        const qsizetype codeset = value.indexOf('.');
        const qsizetype end = codeset >= 0 ? codeset : value.indexOf('@');
        if (end >= 0)
            value.truncate(end);
        if (value == "C" || value == "POSIX")
            break;
        if (!value.isEmpty())
            return value;
    }
    return "en_US";
}

}  // namespace

QString mediumDateAndTime(const QDateTime& moment)
{
    // Every log line is dated: making a format costs far more than using it,
    // so each thread keeps its own (a format serves one thread at a time),
    // made again only for another locale or time zone.
    struct Cached {
        QByteArray locale;
        QByteArray zone;
        std::unique_ptr<UDateFormat, FormatClose> format;
        // The styles show whole seconds: every moment of one second reads alike.
        std::optional<qint64> second;
        QString text;
    };
    thread_local Cached cached;
    const QByteArray locale = timeLocale();
    const QByteArray zone = qgetenv("TZ");
    if (!cached.format || cached.locale != locale || cached.zone != zone) {
        UErrorCode status = U_ZERO_ERROR;
        cached.format.reset(udat_open(UDAT_MEDIUM, UDAT_MEDIUM, locale.constData(), nullptr, -1, nullptr, -1, &status));
        if (U_FAILURE(status))
            cached.format.reset();
        cached.locale = locale;
        cached.zone = zone;
        cached.second.reset();
    }
    if (!cached.format)
        return QLocale::system().toString(moment.toLocalTime(), QLocale::ShortFormat);
    const qint64 milliseconds = moment.toMSecsSinceEpoch();
    const qint64 second = milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
    if (cached.second == second)
        return cached.text;
    UErrorCode status = U_ZERO_ERROR;
    UChar text[128];
    const int32_t length = udat_format(cached.format.get(), UDate(milliseconds), text,
                                       int32_t(std::size(text)), nullptr, &status);
    if (U_FAILURE(status))
        return QLocale::system().toString(moment.toLocalTime(), QLocale::ShortFormat);
    cached.second = second;
    cached.text = QString(reinterpret_cast<const QChar*>(text), length);
    return cached.text;
}

}  // namespace LocaleDates
