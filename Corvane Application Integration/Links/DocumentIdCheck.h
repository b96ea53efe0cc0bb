#pragma once

#include <QString>

// The shape a document id from a link or a link file must have before it goes
// into a request or a file name: "<library>!<number>.<version>", the library
// 1 to 64 ASCII letters, digits, "_" or "-", number and version 1 to 18 ASCII
// digits. So no "/", "..", blank or NUL gets through.
class DocumentIdCheck {
public:
    DocumentIdCheck() = delete;

    static constexpr qsizetype MaximumLibraryLength = 64;
    static constexpr qsizetype MaximumNumberLength = 18;

    static bool isValid(QStringView documentID);
};
