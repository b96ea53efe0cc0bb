#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// One configuration property list as the suite reads and writes it: read fresh
// at each call, written whole and atomically, and every read-modify-write done
// under the file's lock so two programs never interleave theirs.
class ConfigurationFile {
public:
    ConfigurationFile() = delete;

    enum class State { Missing, Unreadable, NotPropertyList, NotDictionary, Read };
    struct Contents {
        State state = State::Missing;
        QVariantMap values;  // empty unless Read
        QString error;       // what went wrong for Unreadable and NotPropertyList, with where in the file
    };

    static Contents read(const QString& path);

    // The dictionary of the file, empty on any failure. An unreadable or broken
    // file is told as DamagedConfiguration tells it, so a reader that runs often
    // or in the background never floods the user.
    static QVariantMap readWithAlert(const QString& path);

    // Reads the file, lets `change` set its keys and writes it back as XML, all
    // under the file's lock. A file that exists but cannot be read or is broken
    // is left alone, since writing would throw away every other setting in it; a
    // missing one is written with the keys that `change` sets. The empty text
    // on success, else what went wrong.
    static QString modify(const QString& path, const std::function<void(QVariantMap&)>& change);

    // Puts `bytes` in place of the file at `path`, under its lock: the current
    // file first becomes `backupPath`, replacing an older backup, and only then
    // is the new file renamed into place, with the configuration files' mode.
    // A failed backup replaces nothing. The empty text on success, else what
    // went wrong; on failure the file at `path` is as it was.
    static QString replaceKeepingBackup(const QString& path, const QString& backupPath, const QByteArray& bytes);

    // The root-level configuration: the server's copy when it reads as a
    // dictionary, else the administrator's file.
    static Contents readRootLevel();

    // The prelude of every reader and writer: true when the user file exists,
    // made from the administrator's here or, at the same moment, by another program.
    static bool ensureUserFile();

    // The lock file that every writer of `path` holds.
    static QString lockPath(const QString& path);

    // The user file's dictionary, or none when it is missing and cannot be
    // made; the read that the configuration's flags share.
    static std::optional<QVariantMap> userValues();

    // The switches that each computation of the checkout folder applies, as
    // the flags of their names give them, from one read of the user file.
    struct CheckoutSwitches {
        bool loggingEnabled = false;
        long long logLevel = 0;
        bool permanentlyDelete = false;
        bool checkoutInHome = false;
    };
    static CheckoutSwitches checkoutSwitches();

    // "Log Level" is read only as text, converted as the platform's text-to-integer
    // conversion does: leading blanks, an optional sign, the leading digits; 0 without any.
    static long long logLevelValue(const QVariantMap& values);
    static long long leadingInteger(const QString& text);
};
