#pragma once

#include <QByteArray>
#include <QString>

// What the user learns of a configuration file that cannot be used, whose
// settings are then read as absent: a line in the log at the level the shipped
// settings write, naming the file and where it is broken, and the
// configuration-access alert once for each change of the file among all the
// programs of the suite, shown by the first one that can show an alert.
class DamagedConfiguration {
public:
    DamagedConfiguration() = delete;

    // The log line once for each state of the file in this process; the alert
    // from the main thread's event loop, after the read that found the file
    // broken has returned, once for each state of the file in the suite.
    static void tell(const QString& path, const QString& error);

    // Where the bytes of an XML property list are broken, for a person who
    // edits it by hand: "line 7: <true> is not closed", or the line where the
    // XML stops being XML. Empty for well-formed XML and for a binary list.
    static QString placeOfFault(const QByteArray& bytes);
};
