#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The texts one row of the check-in list shows for a failed check-in.
struct CheckInRowTexts {
    QString actionButtonTitle;
    QString filePath;
    QString summaryText;
    QString descriptionText;
    QString detailsText;
    // The details with the whole failure message.
    QString detailsToolTip;

    bool operator==(const CheckInRowTexts&) const = default;
};

// What the row actions need of a listed record; empty texts where it has none.
struct CheckOutFile {
    QString docID;
    QString filePath;
    QString fileType;
    QString cacheDataFileName;

    bool operator==(const CheckOutFile&) const = default;
};

// How the check-in list reads the store's records of failed check-ins: which
// are listed, and what a row says. A record is a dictionary keyed by the
// store's attribute names.
class CheckInRowContent {
public:
    CheckInRowContent() = delete;

    // The failed check-ins of the signed-in server and user, in the store's
    // order, before the filter; none when the store could not be read.
    static std::optional<QList<QVariantMap>> failedCheckIns();
    // Keeps, in order, the records with a document id, the signed-in server
    // (letter case counts) and a local path whose file is not read-only; a
    // missing file is kept, so its row can still be dealt with.
    static QList<QVariantMap> filterCurrentlyOpenedDocuments(const QList<QVariantMap>& checkOutData);

    static QString getCustomFailureMessage(const QString& currentStatus);
    // "Report (1234.v2).docx" shows as "Report.docx".
    static QString displayName(const QString& filePath);
    // Empty texts for a record without a local path.
    static CheckInRowTexts rowTexts(const QVariantMap& record);
    static CheckOutFile checkOutFileOf(const QVariantMap& record);
};
