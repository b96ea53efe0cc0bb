#pragma once

#include "Platform/UserDefaults.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// A user-defaults suite whose values live in `data` and never reach a suite's
// file. A key may be present without a value.
class MockUserDefaults : public UserDefaults {
public:
    // The name is ignored: every double is the suite "UnitTest" of its own.
    explicit MockUserDefaults(const QString& suiteName = QString());

    // A fresh double, for code that wants a suite without a file behind it.
    static MockUserDefaults transientDefaults();

    QMap<QString, std::optional<QVariant>> data;

    bool synchronize() const;

    std::optional<QVariant> value(const QString& key) const override;
    QVariantMap dictionaryRepresentation() const override;
    // An invalid value stores the key without a value.
    bool setValue(const QString& key, const QVariant& value) override;
    bool removeObject(const QString& key) override;
};
