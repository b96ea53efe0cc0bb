/*
 * Moves the contents of a checkout folder to the Trash, sparing what the store still tracks, and
 * words the result for the user. clear reads the tracked paths first, then sorts each top-level
 * entry into pending, silently kept or moved, and summary turns its Outcome into text. When the
 * store cannot be read, nothing is moved.
 */
#include "CheckoutFolderClearing.h"

#include "Engine/PersistentController.h"
#include "Engine/PersistentStore.h"
#include "Platform/Trash.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"

#include <QDir>

#include <algorithm>

namespace {

const QString kPrefTag = QStringLiteral("MENULET:PREF");

// Whether the entry is the path, or a folder the path lies in.
bool holds(const QString& entry, const QString& path)
{
    // The slash keeps similar names apart: "/d/Plan" holds "/d/Plan/a.txt" but not "/d/Plan2.txt".
    return path == entry || path.startsWith(entry + '/');
}

bool holdsAny(const QString& entry, const QStringList& paths)
{
    return std::any_of(paths.cbegin(), paths.cend(), [&](const QString& path) { return holds(entry, path); });
}

// The files an editor or the engine keeps beside a tracked document.
QStringList companionsOf(const QString& folder, const QString& document)
{
    const ApiHelper helper;
    return {Global::profileSideFilePath(folder, document), Global::existingProfileSideFilePath(folder, document),
            helper.getTemporaryFile(document), helper.getLibreOfficeLockFile(document)};
}

}  // namespace

CheckoutFolderClearing::Outcome CheckoutFolderClearing::clear(const QString& folder)
{
    Outcome outcome;
    const std::optional<QStringList> tracked = PersistentController::trackedFilePaths();
    if (!tracked) {
        CORVANE_LOG(QStringLiteral("The store cannot be read: the checkout folder is left as it is"), LogLevel::Error,
                    kPrefTag);
        outcome.storeUnreadable = true;
        return outcome;
    }
    QStringList documents;
    // The store's own file may lie in the folder and must not go with the rest.
    QStringList kept{PersistentStore::path()};
    for (const QString& path : *tracked) {
        // Entries are compared as text, so a stored path with a doubled slash or a "." in it has
        // to be brought into plain form first.
        const QString document = QDir::cleanPath(path);
        documents << document;
        kept << companionsOf(folder, document);
    }
    const QDir directory(folder);
    for (const QString& name :
         directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // The name is appended directly, so `folder` must end with a slash.
        const QString entry = folder + name;
        // Tested before the kept files, so that it is reported. Only top-level entries are listed:
        // a subfolder with one tracked document stays whole.
        if (holdsAny(entry, documents)) {
            outcome.pending << name;
            continue;
        }
        if (name == Global::BackupFolderName || holdsAny(entry, kept))
            continue;
        if (const QString failure = Trash::moveToTrash(entry); !failure.isEmpty()) {
            CORVANE_LOG(entry + QStringLiteral(" could not be moved to the Trash: ") + failure, LogLevel::Error,
                        kPrefTag);
            // A failed move is noted and the loop goes on with the next entry.
            outcome.failed << name;
        }
    }
    return outcome;
}

QString CheckoutFolderClearing::summary(const Outcome& outcome)
{
    if (outcome.storeUnreadable)
        return QStringLiteral("Nothing was moved to the Trash: the list of checked-out documents could not be read, "
                              "so it is not known which documents hold changes that are not on the server.");
    // With nothing pending and nothing failed the text stays empty.
    QStringList paragraphs;
    if (!outcome.pending.isEmpty())
        paragraphs << QStringLiteral("These stay in the download directory until their changes are on the server:\n") +
                          outcome.pending.join('\n');
    if (!outcome.failed.isEmpty())
        paragraphs << QStringLiteral("These could not be moved to the Trash:\n") + outcome.failed.join('\n');
    return paragraphs.join(QStringLiteral("\n\n"));
}
