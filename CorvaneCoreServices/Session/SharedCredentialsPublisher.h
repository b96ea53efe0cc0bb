#pragma once

#include "Session/SharedCredentialsReader.h"

#include <memory>

// Hands a changed session to the other programs of the suite. Inter-app
// messaging installs it at start-up; while none is installed nothing is
// published and the answer is false.
class SharedCredentialsPublisher {
public:
    virtual ~SharedCredentialsPublisher() = default;

    // Publishes the nine texts (the empty server publishes nothing); true when written.
    virtual bool NotifyUserCredentials(const SharedCredentials& credentials, bool initial) const = 0;

    static void install(std::shared_ptr<const SharedCredentialsPublisher> publisher);
    static std::shared_ptr<const SharedCredentialsPublisher> installed();
};

// Hands the explicit download directory to the other programs of the suite.
// Inter-app messaging installs it at start-up; while none is installed the
// directory stays with this program.
class DownloadDirectoryPublisher {
public:
    virtual ~DownloadDirectoryPublisher() = default;

    virtual void NotifyDownDirectory(const QString& filePath) const = 0;

    static void install(std::shared_ptr<const DownloadDirectoryPublisher> publisher);
    static std::shared_ptr<const DownloadDirectoryPublisher> installed();
};
