/*
 * Reads and writes configuration property lists, sorting each read into a state so that callers
 * can tell a missing file from a damaged one. Writers take a lock beside the file before they
 * touch it and hold it until they return. Errors travel as text, with the empty text meaning
 * success. The remaining functions choose between root-level files, make sure that the user's file
 * exists and turn the log level's text into a number.
 */
#include "Session/ConfigurationFile.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileLock.h"
#include "Platform/PlistValue.h"
#include "Platform/PropertyList.h"
#include "Session/DamagedConfiguration.h"
#include "Session/Global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

const QString kReadErrorText = QStringLiteral("Error while retriving data from configuration plist file ::- ");

// The file's bytes written whole over the backup; without a file there is nothing to keep.
QString backUp(const QString& path, const QString& backupPath)
{
    // The empty text means success here, so a first installation goes ahead without a backup.
    if (!QFileInfo::exists(path))
        return {};
    QFile current(path);
    if (!current.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, current.errorString());
    const QByteArray bytes = current.readAll();
    // readAll cannot report a failure by its result; without this check a file read halfway would
    // replace a good older backup.
    if (current.error() != QFileDevice::NoError)
        return QStringLiteral("cannot read %1: %2").arg(path, current.errorString());
    return AtomicFile::write(backupPath, bytes, PropertyList::kConfigurationFileMode);
}

}  // namespace

ConfigurationFile::Contents ConfigurationFile::read(const QString& path)
{
    // A folder at this path counts as missing too, since only a regular file passes.
    if (!QFileInfo(path).isFile())
        return {State::Missing, {}, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {State::Unreadable, {}, file.errorString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {State::Unreadable, {}, file.errorString()};
    const PropertyList::ReadResult parsed = PropertyList::fromBytes(bytes);
    if (!parsed.value) {
        // The place of the fault is looked up only after parsing has failed, and added only when
        // one was found.
        const QString place = DamagedConfiguration::placeOfFault(bytes);
        return {State::NotPropertyList, {}, place.isEmpty() ? parsed.error : parsed.error + QStringLiteral(", at ") + place};
    }
    // A valid property list may have an array or a plain value at its root; such a file gets its
    // own state and no error text.
    const std::optional<QVariantMap> root = PlistValue::asDictionary(*parsed.value);
    if (!root)
        return {State::NotDictionary, {}, {}};
    return {State::Read, *root, {}};
}

QVariantMap ConfigurationFile::readWithAlert(const QString& path)
{
    const Contents contents = read(path);
    switch (contents.state) {
    case State::Read:
        return contents.values;
    case State::NotPropertyList:
        CORVANE_LOG(kReadErrorText + contents.error, LogLevel::Error, "CRE:GBL");
        DamagedConfiguration::tell(path, contents.error);
        break;
    case State::Unreadable:
        DamagedConfiguration::tell(path, contents.error);
        break;
    // Neither case is told to the user; both give the empty dictionary.
    case State::Missing:
    case State::NotDictionary:
        break;
    }
    return {};
}

QString ConfigurationFile::modify(const QString& path, const std::function<void(QVariantMap&)>& change)
{
    // Held until the function returns, so reading, changing and writing form one step. Otherwise,
    // of two programs that each set a different key, the later writer would undo the other's
    // change.
    const FileLock lock(lockPath(path));
    if (!lock.held())
        return QStringLiteral("cannot lock %1").arg(path);
    Contents contents = read(path);
    // A missing file passes with an empty dictionary, which `change` then fills. A root of another
    // kind carries no error text, so the message supplies one.
    if (contents.state != State::Read && contents.state != State::Missing)
        return QStringLiteral("%1 cannot be read as a configuration: %2")
            .arg(path, contents.error.isEmpty() ? QStringLiteral("its root is not a dictionary") : contents.error);
    change(contents.values);
    return PropertyList::writeXmlFile(path, contents.values);
}

QString ConfigurationFile::replaceKeepingBackup(const QString& path, const QString& backupPath, const QByteArray& bytes)
{
    // Must come before the lock, whose file lies in this same folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const FileLock lock(lockPath(path));
    if (!lock.held())
        return QStringLiteral("cannot lock %1").arg(path);
    // The old contents are saved before the file is replaced, and an error here returns while the
    // file is still untouched.
    if (const QString error = backUp(path, backupPath); !error.isEmpty())
        return error;
    return AtomicFile::write(path, bytes, PropertyList::kConfigurationFileMode);
}

ConfigurationFile::Contents ConfigurationFile::readRootLevel()
{
    Contents server = read(Global::getServerConfigurationFilePath().rootConfigPath);
    if (server.state == State::Read)
        return server;
    // Any state but Read leads here, be the server's copy missing or damaged; the caller gets this
    // second result whatever its state.
    return read(Global::getRootlevelConfigurationFilePath().rootConfigPath);
}

bool ConfigurationFile::ensureUserFile()
{
    // The copy is tried only when the file is missing. The last check covers a copy that failed
    // because another program made the file first.
    return Global::isUserSettingsAvailable() || Global::copyDefaultSettings() || Global::isUserSettingsAvailable();
}

std::optional<QVariantMap> ConfigurationFile::userValues()
{
    if (!ensureUserFile())
        return std::nullopt;
    return Global::getDataFromConfigurationFile();
}

// A separate file is locked because writing renames a new file into place; a lock on the
// configuration itself would stay with the replaced one.
QString ConfigurationFile::lockPath(const QString& path) { return path + QStringLiteral(".lock"); }

long long ConfigurationFile::logLevelValue(const QVariantMap& values)
{
    const std::optional<QString> text = PlistValue::stringValue(values, QStringLiteral("Log Level"));
    return text ? leadingInteger(*text) : 0;
}

// "  -12abc" gives -12: the blanks are skipped, one sign is taken and the first other character
// ends the number. "abc" and "+-5" give 0.
long long ConfigurationFile::leadingInteger(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    bool negative = false;
    if (at < text.size() && (text.at(at) == u'+' || text.at(at) == u'-')) {
        negative = text.at(at) == u'-';
        ++at;
    }
    // Saturates like the platform's conversion instead of wrapping.
    constexpr long long limit = std::numeric_limits<long long>::max();
    long long value = 0;
    // Compares with the ASCII digits because the subtraction below holds only for them; digits of
    // other scripts end the number.
    for (; at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9'; ++at) {
        const int digit = text.at(at).unicode() - u'0';
        // Tested before multiplying, as signed overflow is undefined. With value
        // 922337203685477580 a digit 7 still fits and gives exactly the maximum, while an 8
        // saturates.
        if (value > (limit - digit) / 10)
            return negative ? std::numeric_limits<long long>::min() : limit;
        value = value * 10 + digit;
    }
    // Negating cannot overflow, because value never exceeds the maximum; the minimum itself is
    // returned by the branch above.
    return negative ? -value : value;
}
