#pragma once

#include <QString>

#include <memory>

// The size of a local file and its display text, as the document-file
// operations of the session state give them. Those operations install the
// describer; while none is installed a size reads as 0 and its text is empty.
class FileSizeDescriber {
public:
    virtual ~FileSizeDescriber() = default;

    virtual double sizeForLocalFilePath(const QString& filePath) const = 0;
    virtual QString covertToFileString(double size) const = 0;

    static void install(std::shared_ptr<const FileSizeDescriber> describer);
    static std::shared_ptr<const FileSizeDescriber> installed();
};
