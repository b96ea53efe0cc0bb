#pragma once

#include <QString>
#include <QStringList>

// What the preferences window's Clear does to the checkout folder: its entries
// go to the Trash, but for what may hold edits that are not on the server yet
// and what the suite keeps there. A document the store tracks stays, checked
// out or waiting for its check-in, with the files kept beside it (its profile
// side file, an editor's owner or lock file), and so does a folder holding one;
// the backup folder and the store, where it lives there, are never touched.
// When the store cannot be read nothing is known to be safe, and nothing goes.
namespace CheckoutFolderClearing {

struct Outcome {
    // The entries that stayed because they hold a tracked document, by name, in listing order.
    QStringList pending;
    // The entries the Trash refused, by name.
    QStringList failed;
    bool storeUnreadable = false;
};

// `folder` ends with "/". A folder that cannot be listed changes nothing.
Outcome clear(const QString& folder);

// What the user is told after a Clear: what stayed and why; empty when
// everything that could go went.
QString summary(const Outcome& outcome);

}  // namespace CheckoutFolderClearing
