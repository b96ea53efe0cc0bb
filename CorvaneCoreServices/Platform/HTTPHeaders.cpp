/*
 * Keeps the fields in one ordered list and scans it for every lookup, so repeated names and their
 * order survive.
 */
#include "Platform/HTTPHeaders.h"

#include <algorithm>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

void HTTPHeaders::set(const QString& name, const QString& value)
{
    // Removing first leaves one field of that name, placed at the end of the list rather than
    // where the old one stood.
    remove(name);
    add(name, value);
}

void HTTPHeaders::add(const QString& name, const QString& value)
{
    m_fields.append({name, value});
}

void HTTPHeaders::remove(const QString& name)
{
    m_fields.removeIf([&](const Field& field) { return sameName(field.first, name); });
}

bool HTTPHeaders::contains(const QString& name) const
{
    return std::any_of(m_fields.begin(), m_fields.end(), [&](const Field& field) { return sameName(field.first, name); });
}

std::optional<QString> HTTPHeaders::value(const QString& name) const
{
    const QStringList found = values(name);
    // An absent field gives nullopt, while one present with an empty value gives an empty string.
    if (found.isEmpty())
        return std::nullopt;
    return found.join(QStringLiteral(", "));
}

QStringList HTTPHeaders::values(const QString& name) const
{
    QStringList found;
    for (const Field& field : m_fields) {
        if (sameName(field.first, name))
            found.append(field.second);
    }
    return found;
}
