#pragma once

#include "NoFollowFiles.h"

#include <QByteArray>
#include <QString>

// The helper's log: a file of its own that only root writes and only root and
// its group read, under the system root, and the system log for what concerns
// who may talk to the helper. It is never written into a user's folder, where
// a planted link could send root's writes anywhere.
//
// The first entry of a new file is the bare message; every later entry is a
// line break, one blank, "[", the time in the medium date and time styles of
// the user's locale, "]: " and the message. An entry that cannot be written is
// dropped, and said once more in the system log only.
class HelperLog {
public:
    explicit HelperLog(const QString& systemRoot);

    QString path() const;
    void write(const QString& message);
    // Into the system log as well.
    void system(const QString& message);

private:
    bool appendToFile(const QString& message);

    QString m_path;
    NoFollowFiles::Descriptor m_folder;
    QByteArray m_name;
};
