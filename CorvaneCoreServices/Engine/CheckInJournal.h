#pragma once

#include "Platform/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What a check-in under way has sent, kept in the local store beside the
// document's row. A run that is cut off between two server calls leaves the
// entry, and the next run asks the server whether it holds these bytes before
// it sends anything again. The entry goes with the row, or once the row itself
// records what the server holds.
namespace CheckInJournal {

inline const QString TableName = QStringLiteral("CheckInJournal");
// What a run that finds the check-in held by another answers.
inline const QString HeldElsewhereMessage = QStringLiteral("Another check-in of the document is under way");

enum class Step {
    // The upload is about to go out, or went out without a reply.
    Upload,
    // The server answered the upload; the release may still be ahead.
    Release,
};

struct Entry {
    Step step = Step::Upload;
    FileIdentity sent{};
    // SHA-256 of the bytes uploaded.
    QByteArray sha256{};
    // Set where the upload makes a new document: empty until the server's reply names it.
    std::optional<QString> newDocument{};
};

// The statements that bring the table from the store's layout `fromVersion` to the current one.
QStringList migrationSteps(int fromVersion);

// Each writes in one transaction; false when the store did not take it.
bool record(const QString& documentID, const Entry& entry);
bool recordStep(const QString& documentID, Step step);
// The new document the server made of the upload: written the moment its reply names it, so a run
// cut off after it releases and cleans up instead of making a second one.
bool recordNewDocument(const QString& documentID, const QString& newDocumentID);
// Records what goes out, its hash taken from the bytes at `uploadPath`; `sent` is the local copy they stand for.
bool recordUpload(const QString& documentID, const FileIdentity& sent, const QString& uploadPath,
                  std::optional<QString> newDocument = std::nullopt);
// Forgets what was sent, once the row records what the server holds or the server showed it never got it.
bool clear(const QString& documentID);
// What an unfinished check-in sent; none where nothing was sent or it is forgotten.
std::optional<Entry> read(const QString& documentID);

// The right to run the document's check-in, one run at a time across the
// programs and threads that share the store. A claim whose process is gone
// (or whose id now names a later process) is taken over.
class Claim {
public:
    explicit Claim(const QString& documentID);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    bool held() const { return m_held; }

private:
    QString m_documentID;
    bool m_held = false;
};

// Whether another run, here or in a live process, holds the document's check-in now.
bool heldByAnotherRun(const QString& documentID);

// SHA-256 of the file's bytes; none when it cannot be read through.
std::optional<QByteArray> sha256Of(const QString& path);

}  // namespace CheckInJournal
