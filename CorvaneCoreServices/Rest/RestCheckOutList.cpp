/*
 * Turns the JSON reply of a check-out query into display lines, all or nothing. take passes the
 * reply to checkedOutEntries, which formats each element through checkedOutEntry; one bad element
 * empties the whole result and becomes a Failure.
 */
#include "Rest/RestCheckOutList.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace {

// A document number or version: a whole number from 0 within the 64-bit
// integers. A negative one names no document, and one beyond them has no
// integer value: both are of another shape.
std::optional<qint64> integerOf(const QJsonValue& value)
{
    // The largest qint64 has no exact double and would round up to 2^63, so the test is "at or
    // above 2^63". Casting such a value would be undefined.
    constexpr double kBound = 9223372036854775808.0;  // 2^63
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || number < 0 || number >= kBound)
        return std::nullopt;
    return qint64(number);
}

// None for an element of another shape.
std::optional<QString> checkedOutEntry(const QJsonValue& element)
{
    const QJsonObject document = element.toObject();
    const QJsonValue name = document.value(QStringLiteral("name"));
    const QJsonValue extension = document.value(QStringLiteral("extension"));
    const std::optional<qint64> number = integerOf(document.value(QStringLiteral("document_number")));
    const std::optional<qint64> version = integerOf(document.value(QStringLiteral("version")));
    if (!element.isObject() || !name.isString() || !extension.isString() || !number || !version)
        return std::nullopt;
    // Name "Plan", extension "docx", number 123 and version 2 give "Plan.docx  #123 v2".
    return name.toString() + u'.' + extension.toString() + QStringLiteral("  #") + QString::number(*number) +
           QStringLiteral(" v") + QString::number(*version);
}

std::optional<QStringList> checkedOutEntries(const QJsonValue& json)
{
    const QJsonValue data = json.toObject().value(QStringLiteral("data"));
    if (!data.isArray())
        return std::nullopt;
    QStringList entries;
    for (const QJsonValue& element : data.toArray()) {
        const std::optional<QString> entry = checkedOutEntry(element);
        if (!entry)
            return std::nullopt;
        entries.append(*entry);
    }
    return entries;
}

}  // namespace

void RestCheckOutList::take(DocumentListResult& list, const QJsonValue& json)
{
    const std::optional<QStringList> entries = checkedOutEntries(json);
    if (!entries) {
        // Leaves list.documents untouched, so only the state marks its content as not from this
        // reply.
        list.state = ApiReturnState::Failure;
        list.errorDescription = QStringLiteral("The list of checked-out documents has another shape");
        return;
    }
    list.documents = *entries;
    list.state = ApiReturnState::Success;
}
