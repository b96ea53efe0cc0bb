#pragma once

#include "Foundation/KeychainWrapper.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// A keychain wrapper that keeps its items in `data` and never touches a keychain.
class MockKeychainWrapper : public KeychainWrapper {
public:
    MockKeychainWrapper();

    QMap<QString, std::optional<QVariant>> data;
    bool deleteInvoked = false;
    bool findInvoked = false;
    bool addInvoked = false;

    bool add(const QString& key, const QString& itemValue) override;
    std::optional<QString> find(const QString& key) override;
    bool deleteItem(const QString& key) override;
};
