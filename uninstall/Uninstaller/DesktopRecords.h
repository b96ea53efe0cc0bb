#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the user's desktop made of the install's registrations: the lists of
// default applications that name the suite's desktop entries, and the desktop
// and MIME databases built from the entries and the MIME package. The removal
// takes the registered files; this takes the suite out of what was made of
// them, as the user, so that no link or file type is left with a handler that
// is gone.
class DesktopRecords {
public:
    DesktopRecords() = delete;

    // The file names of the desktop entries that the install registered for
    // the user, as its record lists them. Read before the removal takes the record.
    static QStringList registeredEntries();

    // Takes `entries` out of the user's lists of default applications and
    // brings the desktop and MIME databases of the user's data folder up to
    // date. Failures are logged; nothing stops for them.
    static void forget(const QStringList& entries);

    // A list of default applications (mimeapps.list) without `entries`: each
    // is taken out of every association, and an association left empty goes.
    static QByteArray withoutEntries(const QByteArray& list, const QStringList& entries);
};
