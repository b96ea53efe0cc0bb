#pragma once

#include <QString>

#include <source_location>

// The file name that a download's Content-Disposition value gives, by the
// rules both REST clients share: the "filename=" tail of the value (or the
// caller's name and extension when it has none) read into a name and an
// extension, a name with a character that no file name may hold replaced by
// the document's number and version, and, where the operation wants it,
// every special character stripped. The name is always safe to be one entry
// of a folder.
class DispositionFileName {
public:
    DispositionFileName() = delete;

    struct Rules {
        QString tag;  // the client's log tag
        bool stripSpecialCharacters = true;
        QString unicodeNoticeLead;  // what a client writes before "***Filename is unicode."
        // The operation whose lines the reading writes.
        std::source_location where = std::source_location::current();
    };

    struct Name {
        QString fileName;
        QString fileExtension;  // as the value gives it
        bool operator==(const Name&) const = default;
    };

    static Name read(const QString& disposition, const QString& unicodeFileName, const QString& unicodeFileExt,
                     const QString& documentID, const Rules& rules);
};
