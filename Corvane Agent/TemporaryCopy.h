#pragma once

#include <QString>
#include <QStringList>

class Automation;

// The copies of a user's file that the agent hands on in its place: a reader
// menu action gives the integration application a copy of the PDF, and the
// upload window uploads a copy of the chosen file. Every copy goes into a new
// folder of its own under "Corvane" in the user's private folder and keeps the
// file's own name there, so two copies of files that share a name never
// replace each other, and nothing is ever written through a folder that is a
// symbolic link or not the user's.
//
// The routines answer with a result word and leave the copy's path in their
// owner's field. Main thread: they may prompt the user.
namespace TemporaryCopy {

// The copy was made, or there was nothing to copy.
inline const QString kSuccess = QStringLiteral("success");
// The file system refused access and the user has been prompted about it.
inline const QString kFileAccessError = QStringLiteral("fileAccessError");
// No copy could be made for another reason: the owner's path still names the
// user's own file, which must be neither handed on as a copy nor removed.
inline const QString kNoCopy = QStringLiteral("noCopy");

// The folder under which every copy gets a folder of its own; empty when the
// user's private folder, or this folder in it, cannot be trusted.
QString copiesFolder();

// A new copy of `source` under its own name in a new folder of its own.
struct Attempt {
    // Empty when no copy was made.
    QString copyPath;
    // The file system refused access to the source or to the copy.
    bool accessRefused = false;
    // What went wrong, ending with the name of the folder a refusal concerns.
    QString description;
};
Attempt intoPrivateFolder(const QString& source);

// The words of a text in order, as word boundaries find them; blanks and
// punctuation belong to no word.
QStringList byWords(const QString& text);

// ---- The upload window's routines; `uploadfilePath` is its field of that name ----

// Copies the file `uploadfilePath` names into the private folder and, on
// "success", sets `uploadfilePath` to the copy. An empty path is "success" with
// nothing done. A file that cannot be read, or a copy the file system refuses,
// prompts the user and gives "fileAccessError"; a missing file or any other
// failure gives "noCopy". On every answer but "success" the path is unchanged.
QString createTemporaryCopy_macOS_1015(QString& uploadfilePath);
// The same contract with the copy beside the source file, named
// ".corvCopy_<file name with special characters replaced>"; a path without
// "/" is "success" with nothing done.
QString createTemporaryCopy(QString& uploadfilePath);

// ---- The reader request's routine ----

// Copies the document a reader menu action names into the private folder and,
// on "success", sets `tempfilePath` to the copy. Every other answer is
// "fileAccessError", reported here: a missing file as the deleted-file text
// (during an automation run as a failed result for `documentPath`, otherwise
// as a warning), a folder the integration application may not read and a
// refused copy through the folder prompt.
QString forReaderAction(const QString& filePath, const QString& documentPath, Automation& automation,
                        QString& tempfilePath);

// Tells a reader action's failure: during an automation run as a failed result
// for `documentPath` (the user sees nothing), otherwise as a critical warning.
void reportReaderFailure(Automation& automation, const QString& documentPath, const QString& text);

}  // namespace TemporaryCopy
