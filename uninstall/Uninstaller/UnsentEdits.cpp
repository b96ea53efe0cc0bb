#include "UnsentEdits.h"

#include "Engine/LocalCopyChange.h"
#include "Engine/PersistentController.h"
#include "Engine/PersistentStore.h"
#include "Foundation/Enumerations.h"
#include "Session/Global.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

QVariant attribute(const CacheRecord& record, PersistentAttribute name)
{
    return record.value(rawValue(name)).value_or(QVariant());
}

// A record that waits for a check-in, failed, or whose copy changed since its check-out.
bool unsent(const CacheRecord& record, const QFileInfo& file)
{
    if (!attribute(record, PersistentAttribute::failedmessage).toString().isEmpty() ||
        attribute(record, PersistentAttribute::retrycount).toLongLong() > 0)
        return true;
    const QVariant stored = attribute(record, PersistentAttribute::lastModifiedDate);
    const std::optional<QDateTime> storedDate =
        stored.canConvert<QDateTime>() && stored.toDateTime().isValid() ? std::optional(stored.toDateTime()) : std::nullopt;
    return LocalCopyChange::sizeChanged(std::uint64_t(file.size()), attribute(record, PersistentAttribute::filesize)) ||
        LocalCopyChange::dateChanged(file.lastModified(), storedDate);
}

// What the suite keeps beside a document, and an editor's lock file, are no
// documents of the user's: the suite's side file is ".<name>.prf".
bool isADocument(const QFileInfo& file)
{
    const QString name = file.fileName();
    return !name.startsWith(QLatin1String(".~lock.")) &&
        !(name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".prf")));
}

QStringList filesIn(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

}  // namespace

QString UnsentEdits::checkoutFolder() { return QDir::cleanPath(Global::defaultCheckoutFolder()); }

QStringList UnsentEdits::documents()
{
    QStringList found;
    // Asking a store that is not there would make it: without one, no file is known to be on the server.
    const QStringList stores = PersistentStore::candidatePaths();
    const bool store = std::any_of(stores.begin(), stores.end(), [](const QString& path) { return QFileInfo::exists(path); });
    for (const QString& path : filesIn(checkoutFolder())) {
        const QFileInfo file(path);
        // Nor is a store that had to lie here.
        if (!isADocument(file) ||
            std::any_of(stores.begin(), stores.end(), [&](const QString& store) { return path.startsWith(store); }))
            continue;
        const PersistentRecords records = store ? PersistentController::getAllRecordsFor(
                                                      rawValue(PersistentAttribute::fullfilepath), {path})
                                                : PersistentRecords{};
        if (!records.status || records.data.isEmpty() ||
            std::any_of(records.data.begin(), records.data.end(), [&](const CacheRecord& record) { return unsent(record, file); }))
            found << path;
    }
    return found;
}

bool UnsentEdits::holdsAFile(const QString& folder) { return !filesIn(folder).isEmpty(); }
