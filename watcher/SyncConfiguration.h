#pragma once

#include <QVariantMap>

// Brings the user's configuration file into line with the server's: fetches
// the server's file into the user's copy of it, then gives the user's file
// exactly the copy's top-level keys, keeping the user's values of the keys
// both have. One run at a time; made for each run.
class SyncConfiguration {
public:
    bool sync();
    // Through the REST facade, which keeps the server's file only when it is a
    // dictionary with keys, and its previous copy as the backup.
    bool download();
    bool syncConfigfiles();

    // The user's keys after the merge with `root`.
    static void mergeKeys(QVariantMap& user, const QVariantMap& root);
};
