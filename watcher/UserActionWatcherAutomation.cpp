/*
 * Splits the query of a URL into decoded name and value pairs, and reads a process number or the
 * switches of an automation run from that map. A second path takes a file name, decodes it once
 * more and passes it on as an "open" notification stamped with the current time. Nothing is kept
 * between calls.
 */
#include "UserActionWatcherAutomation.h"

#include "Messaging/NotificationController.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kTrue = QStringLiteral("true");

QString decoded(QStringView text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

// The platform's default text of a date: "2026-12-19 06:30:22 +0000".
QString defaultDateText(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

}  // namespace

UserActionWatcherAutomation::Parameters UserActionWatcherAutomation::getOutputQueryParameters(const QString& url)
{
    Parameters parameters;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.hasQuery())
        return parameters;
    // Kept encoded until after the split, so an escaped separator stays inside its value:
    // "a=1%262&b=3" gives a as "1&2" and not a third item.
    const QString query = parsed.query(QUrl::FullyEncoded);
    for (const QStringView item : QStringView(query).split(u'&')) {
        // The first equals sign splits, so "a=b=c" gives a the value "b=c".
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0)
            parameters.remove(decoded(item));
        else
            parameters.insert(decoded(item.left(equals)), decoded(item.mid(equals + 1)));
    }
    return parameters;
}

std::optional<std::int32_t> UserActionWatcherAutomation::processID(const Parameters& parameters)
{
    // toInt would skip surrounding blanks, so the pattern refuses " 12" first; toInt then refuses
    // what leaves the range, such as 2147483648.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = parameters.value(QStringLiteral("processid"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<std::int32_t>(value) : std::nullopt;
}

UserActionWatcherAutomation::AutomationParameters UserActionWatcherAutomation::getAutomationParameters(const QString& url)
{
    const Parameters parameters = getOutputQueryParameters(url);
    if (parameters.value(QStringLiteral("automation")) != kTrue)
        return {};
    // Filled by position, so the order has to follow the fields of AutomationParameters.
    return {true, parameters.value(QStringLiteral("filename")), parameters.value(QStringLiteral("loadcache")) == kTrue,
            parameters.value(QStringLiteral("terminate")) == kTrue};
}

void UserActionWatcherAutomation::addNotificationData(const QString& fileName)
{
    const QString now = defaultDateText(QDateTime::currentDateTimeUtc());
    NotificationController::Notify(QStringLiteral("open"), decoded(fileName), QStringLiteral("0"), 0,
                                   QStringLiteral("COMPONENT_TESTING"), QStringLiteral("COMPONENT_TESTING"), now, now);
}
