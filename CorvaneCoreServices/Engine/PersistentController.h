#pragma once

#include "AutomationSwitches/Automation.h"
#include "Foundation/Enumerations.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <optional>

// The answer of the store's list queries.
struct PersistentRecords {
    bool status = false;
    QList<CacheRecord> data;
};

// The local store of checked-out documents: one record per tracked document,
// kept in one SQLite file that the integration application, the agent and the
// watcher share. Every member is static and may be called from any thread.
//
// Records are given out in two forms. A record dictionary has one key per
// attribute (the raw values of PersistentAttribute), an attribute without a
// value as no value. A listing dictionary, the form of retrieve(), names the
// document number "id", the library "db" and the name "document", and has no
// "application".
//
// Each operation is one transaction: a write that fails leaves nothing behind
// for a later call to commit.
class PersistentController {
public:
    PersistentController() = default;

    static inline const QString entityName = QStringLiteral("CheckOutFiles");

    // The rows of the last listing; a list of one empty dictionary before any.
    static QList<CacheRecord> checkOutfilesTableData();
    // Back to no listing, as in a new process. A test program that runs many
    // cases in one process, each with a store of its own, calls it between cases.
    static void forgetLastListing();
    // The store keeps no undo history, so a window gets none from it.
    static QObject* undoManager();
    static void deleteAllRecords();

    // Stores a new record unless one of the same "documentid" exists. False when
    // nothing could be stored; true when stored, already stored, or in a unit-test run.
    static bool Save(const QVariantMap& checkOutFileData);

    // The attribute's value (QString, QDateTime, double or qint64); an empty text
    // for a missing record or an attribute without a value.
    static QVariant GetState(const QString& docid, PersistentAttribute forAttribute);
    // Lists the current server's and user's records whose file exists, and
    // removes those whose file is gone.
    static PersistentRecords retrieve();
    static PersistentRecords getAllRecordsFor(const QString& attribute, const QStringList& withValue);
    static bool isDocumentIDExistsInCache(const QString& docid);
    static bool doPathExistsInCache(const QString& path);
    // The local files of every record, whatever its server, user or state;
    // none when the store could not be read.
    static std::optional<QStringList> trackedFilePaths();
    static void printCacheData(const QString& docid);

    // Writes the named attributes only; "currentstate" and "currentstatus" move
    // their old value into "previousstate" and "previousstatus" in the same step.
    // False when the store could not write (no row to update is no failure).
    static bool updatePersistent(const QString& docid, const QVariantMap& attributesAndValues);
    // True when no record of the id is left.
    static bool deleteRecord(const QString& docid);
    static PersistentRecords getRetryItems();
    static std::int64_t fetchFailedFilesCount();

    // Installs the counter of failed check-ins that the session's badge reads.
    static void installPorts();
};
