#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Short secrets of the suite as generic-password items of the user's keychain:
// one item per key, all under one service name. Every call answers before it
// returns, whichever thread makes it.
//
// Where the process has no persistent keychain (no Secret Service answers), an
// item lives in the process's memory only and add() answers false, so a caller
// can tell the user that the secret will not outlive the program.
class KeychainWrapper {
public:
    KeychainWrapper();
    virtual ~KeychainWrapper();
    KeychainWrapper(const KeychainWrapper&) = default;
    KeychainWrapper& operator=(const KeychainWrapper&) = default;

    // Kept for the programs that name one. The Secret Service shares a user's
    // items between all of that user's programs, so no group is sent with an item.
    std::optional<QString> accessGroup;
    const QString serviceName = QStringLiteral("Corvane Vell For Mac");
    QStringList sharedAppPaths;

    // Replaces an earlier value of the key; true when the keychain kept the item.
    virtual bool add(const QString& key, const QString& itemValue);
    // The value stored under the key; none when there is no item or its bytes are no UTF-8 text.
    virtual std::optional<QString> find(const QString& key);
    // True when an item was removed.
    virtual bool deleteItem(const QString& key);
};
