#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

// A named suite of settings that the programs of one user share. Each suite is
// one file in the user's Preferences folder. Every read goes to the file, so a
// value another process wrote is seen at once; every change is a read, change
// and atomic replace of the file under an advisory lock, so processes that
// change different keys at the same time lose none.
//
// Values are texts (any characters, NUL included), integers, reals, Booleans,
// data, dates, and arrays and dictionaries of these. The typed getters follow
// the property-list rule: a real accepts an integer, every other kind only its
// own type, and anything else gives no value.
//
// A file that cannot be read or decoded reads as empty, and no change is
// written over it: the setters answer false and leave it as it is.
class UserDefaults {
public:
    static constexpr const char* kFileExtension = "defaults";

    explicit UserDefaults(const QString& suiteName);
    virtual ~UserDefaults();
    UserDefaults(const UserDefaults&) = default;
    UserDefaults& operator=(const UserDefaults&) = default;

    // The suite of the running program, named by setStandardSuiteName();
    // "com.Corvane.CoreServices" until a program names its own.
    static UserDefaults standard();
    static void setStandardSuiteName(const QString& suiteName);
    static QString standardSuiteName();

    // The file that holds a suite; the one place that names it.
    static QString suiteFilePath(const QString& suiteName);

    QString suiteName() const;
    // False for a name that cannot name a file (empty, ".", "..", with "/" or NUL):
    // such a suite holds nothing and takes no value.
    bool isOpen() const;

    virtual std::optional<QVariant> value(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;
    std::optional<QVariantList> array(const QString& key) const;
    virtual QVariantMap dictionaryRepresentation() const;

    // False when the value is of a type a suite cannot hold or the file could
    // not be changed. An invalid QVariant removes the key.
    virtual bool setValue(const QString& key, const QVariant& value);
    virtual bool removeObject(const QString& key);
    // Deletes the suite's file; true when no file is left.
    bool removeSuite();

private:
    bool change(const std::function<void(QVariantMap&)>& edit);

    QString m_suiteName;
};
