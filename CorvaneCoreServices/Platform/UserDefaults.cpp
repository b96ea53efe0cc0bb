/*
 * Keeps each suite of settings as one encoded file and holds none of its values in memory between
 * calls, so a UserDefaults object carries little more than a name. The typed getters go through
 * value(), which loads and decodes the whole file anew. A setter brings its value into the stored
 * form first; change() then locks, loads, edits a copy and replaces the file only if the encoded
 * bytes differ. The one state shared across the process is the standard suite's name, which a
 * mutex guards.
 */
#include "Platform/UserDefaults.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileLock.h"
#include "Platform/Folders.h"
#include "Platform/OwnFiles.h"
#include "Platform/PlistValue.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <limits>

namespace {

// The stored form: this header, then the suite's QVariantMap in Qt 6.0's
// QDataStream encoding, which keeps every text as it is, NUL and control
// characters included.
const QByteArray kHeader = QByteArrayLiteral("CorvaneDefaults 1\n");
// Set on the writing and the reading stream alike, since the encoding depends on the version:
// programs built with different Qt 6 releases must read each other's files.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

struct StandardSuite {
    QMutex mutex;
    QString name = QStringLiteral("com.Corvane.CoreServices");
};

StandardSuite& standardSuite()
{
    static StandardSuite suite;
    return suite;
}

// A value in the one form a suite keeps for its kind, or none for a type a
// suite cannot hold.
std::optional<QVariant> storable(const QVariant& value)
{
    if (const auto boolean = PlistValue::asBoolean(value))
        return QVariant(*boolean);
    // Kept as a 64-bit integer, the one integer type that isStoredForm() lets back in.
    if (const auto integer = PlistValue::asInteger(value))
        return QVariant::fromValue(*integer);
    switch (value.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double:
        return QVariant(value.toDouble());
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid())
            return std::nullopt;
        // In UTC one moment has one stored form: 12:00 at +02:00 and 10:00 UTC both become 10:00
        // UTC, so setting the one over the other changes nothing.
        return QVariant(value.toDateTime().toUTC());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // A QStringList becomes a plain list of texts, because isStoredForm() does not accept
        // QStringList. One item that cannot be kept refuses the whole list, so no item is dropped
        // and no position shifts.
        QVariantList list;
        for (const QVariant& item : value.toList()) {
            const auto stored = storable(item);
            if (!stored)
                return std::nullopt;
            list.append(*stored);
        }
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            const auto stored = storable(it.value());
            if (!stored)
                return std::nullopt;
            map.insert(it.key(), *stored);
        }
        return map;
    }
    default:
        return std::nullopt;
    }
}

// Whether a decoded value is one that storable() gives, so a file of another
// kind that happens to decode is still refused.
bool isStoredForm(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDateTime:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), isStoredForm);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), isStoredForm);
    }
    // An int, a float or an invalid QVariant ends here, as storable() gives none of them. One such
    // value at any depth makes decode() refuse the whole file.
    default:
        return false;
    }
}

// The map is ordered by key, so equal contents give equal bytes; change() relies on this to see
// whether an edit altered anything.
QByteArray encode(const QVariantMap& values)
{
    QByteArray bytes = kHeader;
    // Append makes the stream start behind the header, which would otherwise be lost.
    QDataStream stream(&bytes, QIODevice::WriteOnly | QIODevice::Append);
    stream.setVersion(kStreamVersion);
    stream << values;
    return bytes;
}

std::optional<QVariantMap> decode(const QByteArray& bytes)
{
    if (!bytes.startsWith(kHeader))
        return std::nullopt;
    QDataStream stream(bytes.sliced(kHeader.size()));
    stream.setVersion(kStreamVersion);
    QVariantMap values;
    stream >> values;
    // Data that ends too early shows in the status; bytes left over after the map show in atEnd().
    // Either one means the file is not a whole suite.
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || !isStoredForm(values))
        return std::nullopt;
    return values;
}

// The suite's values: empty when there is no file yet, none when the file
// cannot be read or is not a suite file.
std::optional<QVariantMap> load(const QString& path)
{
    QFile file(path);
    // A missing file must differ from an unreadable one: change() creates the first but leaves the
    // second alone.
    if (!file.exists())
        return QVariantMap();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decode(file.readAll());
}

// The name becomes part of a path, where a "/" would lead into another folder. suiteFilePath()
// does not check this itself, so the methods that touch the file ask isOpen() first.
bool isFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The lock has a file of its own because a change replaces the suite's file: a lock on that file
// would stay with the old one after the rename.
QString lockFilePath(const QString& suiteFile) { return suiteFile + QStringLiteral(".lock"); }

}  // namespace

UserDefaults::UserDefaults(const QString& suiteName)
    : m_suiteName(suiteName)
{
}

UserDefaults::~UserDefaults() = default;

UserDefaults UserDefaults::standard() { return UserDefaults(standardSuiteName()); }

// Takes effect for later calls of standard(); a UserDefaults made before keeps the name it was
// given.
void UserDefaults::setStandardSuiteName(const QString& suiteName)
{
    StandardSuite& suite = standardSuite();
    const QMutexLocker locker(&suite.mutex);
    suite.name = suiteName;
}

QString UserDefaults::standardSuiteName()
{
    StandardSuite& suite = standardSuite();
    const QMutexLocker locker(&suite.mutex);
    return suite.name;
}

QString UserDefaults::suiteFilePath(const QString& suiteName)
{
    return Folders::userPreferences() + QLatin1Char('/') + suiteName + QLatin1Char('.')
        + QLatin1String(kFileExtension);
}

QString UserDefaults::suiteName() const { return m_suiteName; }

bool UserDefaults::isOpen() const { return isFileName(m_suiteName); }

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    if (!isOpen())
        return {};
    // No lock is needed to read: the file is replaced in one step, so a reader finds the old
    // contents or the new ones, not a mixture.
    return load(suiteFilePath(m_suiteName)).value_or(QVariantMap());
}

// Reads through the virtual dictionaryRepresentation(), so an override of that method also changes
// what the typed getters return. To get several keys from one state of the file, take the
// dictionary once instead of calling this for each key.
std::optional<QVariant> UserDefaults::value(const QString& key) const
{
    const QVariantMap values = dictionaryRepresentation();
    const auto it = values.constFind(key);
    if (it == values.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    return PlistValue::asString(value(key).value_or(QVariant()));
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    return PlistValue::asInteger(value(key).value_or(QVariant()));
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    return PlistValue::asBoolean(value(key).value_or(QVariant()));
}

std::optional<double> UserDefaults::real(const QString& key) const
{
    return PlistValue::asReal(value(key).value_or(QVariant()));
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    return PlistValue::asData(value(key).value_or(QVariant()));
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const
{
    return PlistValue::asDictionary(value(key).value_or(QVariant()));
}

std::optional<QVariantList> UserDefaults::array(const QString& key) const
{
    return PlistValue::asArray(value(key).value_or(QVariant()));
}

bool UserDefaults::setValue(const QString& key, const QVariant& value)
{
    if (!value.isValid())
        return removeObject(key);
    // Converted before change() is called, so a value that cannot be kept fails without a lock or
    // a read.
    const auto stored = storable(value);
    if (!stored)
        return false;
    return change([&](QVariantMap& values) { values.insert(key, *stored); });
}

bool UserDefaults::removeObject(const QString& key)
{
    // Removing a key that is not there leaves the bytes equal, so it succeeds without a write.
    return change([&](QVariantMap& values) { values.remove(key); });
}

bool UserDefaults::removeSuite()
{
    if (!isOpen())
        return false;
    const QString path = suiteFilePath(m_suiteName);
    if (!QFileInfo::exists(path))
        return true;
    // The same lock as in change(): without it the file could be removed between another process's
    // read and its rename, and the old values would come back.
    const FileLock lock(lockFilePath(path));
    if (!lock.held())
        return false;
    // Another process may have removed the file since the check above, which counts as success
    // too.
    return QFile::remove(path) || !QFileInfo::exists(path);
}

bool UserDefaults::change(const std::function<void(QVariantMap&)>& edit)
{
    // The folder comes first, since the lock file lies in it beside the suite's file.
    if (!isOpen() || !OwnFiles::makeFolder(Folders::userPreferences()))
        return false;
    const QString path = suiteFilePath(m_suiteName);
    // Held across the read and the rename, so a change of another process
    // cannot fall between them and be lost.
    const FileLock lock(lockFilePath(path));
    if (!lock.held())
        return false;
    const std::optional<QVariantMap> current = load(path);
    if (!current)
        return false;
    // The edit works on a copy, because the values as loaded are needed for the comparison below.
    QVariantMap changed = *current;
    edit(changed);
    // Compared in the stored form: QVariant's own comparison calls the text "1"
    // equal to the integer 1, which would drop a change of type.
    const QByteArray bytes = encode(changed);
    if (bytes == encode(*current))
        return true;
    // An empty answer from the write means success.
    return AtomicFile::write(path, bytes, OwnFiles::FileMode).isEmpty();
}
