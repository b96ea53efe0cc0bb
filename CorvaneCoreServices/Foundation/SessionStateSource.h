#pragma once

#include <QString>

#include <memory>

// What the shared constants read of the session state. The session state
// installs its source when it starts; until then nothing is installed.
class SessionStateSource {
public:
    virtual ~SessionStateSource() = default;

    // The server in effect at the moment of the call.
    virtual QString serverURL() const = 0;
    // The suite's cache folder, ending with "/", created when it is missing.
    virtual QString cacheDirectory() const = 0;

    static void install(std::shared_ptr<const SessionStateSource> source);
    static std::shared_ptr<const SessionStateSource> installed();
};
