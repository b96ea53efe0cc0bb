#pragma once

#include <QString>

#include <optional>

// What the text of a ".dlk" link file names. Lines end at a line feed alone (a
// carriage return before it stays in the line). Line 2 is the moniker, such as
//     !kztdms:0:!session:<server>:!database:<library>:!document:<number>,<version>:
// whose pieces are split at "!" and count only with three ":"-fields or more;
// the last "database" and "document" pieces win, the others are ignored. A file
// that names no document may carry a web address on lines 3 and 4:
//     [InternetShortcut]
//     URL=<address>
// Every value is as the file writes it: nothing here is checked.
struct DlkFileText {
    QString library;
    // "<number>.<version>": the piece's value with each "," turned into ".".
    QString document;
    // Only when `document` is empty: the address of lines 3 and 4 with carriage
    // returns and white space trimmed, which may leave it empty; none when those
    // lines hold no "[InternetShortcut]" and "URL=" line.
    std::optional<QString> shortcutAddress;

    static DlkFileText read(const QString& text);

    // "<library>!<document>", the id the file stands for.
    QString documentID() const { return library + u'!' + document; }

    friend bool operator==(const DlkFileText&, const DlkFileText&) = default;
};
