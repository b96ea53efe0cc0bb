#pragma once

#include <QString>

#include <memory>

// Hands a document that a desktop application opened to the watcher, so that
// it follows the document. Inter-app messaging installs it at start-up; while
// none is installed nothing is handed over.
class CustomAppOpener {
public:
    virtual ~CustomAppOpener() = default;

    virtual bool openCustomApp(const QString& fileName, qint32 processID) = 0;

    static void install(std::shared_ptr<CustomAppOpener> opener);
    static std::shared_ptr<CustomAppOpener> installed();
};
