#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Header fields of a request or a response, in the order they were given.
// Names are compared without regard to letter case, as HTTP wants.
class HTTPHeaders {
public:
    using Field = std::pair<QString, QString>;

    // Replaces every field of that name.
    void set(const QString& name, const QString& value);
    // Adds a field, keeping those of the same name (a response may repeat "Set-Cookie").
    void add(const QString& name, const QString& value);
    void remove(const QString& name);

    bool contains(const QString& name) const;
    // The value of the named field; repeated fields come joined by ", ".
    std::optional<QString> value(const QString& name) const;
    // Each value of the named field, one per field.
    QStringList values(const QString& name) const;

    const QList<Field>& fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }

    friend bool operator==(const HTTPHeaders&, const HTTPHeaders&) = default;

private:
    QList<Field> m_fields;
};
