#pragma once

#include <QString>

#include <memory>

// The nine texts of the shared credentials, in the order the programs exchange them.
struct SharedCredentials {
    QString server;
    QString userID;
    QString password;
    QString loginType;
    QString token;
    QString checkInOption;
    QString saveAndSync;
    QString mailClient;
    QString refreshToken;
};

// Reads the session that the programs of the suite share. Inter-app messaging
// installs the reader at start-up; while none is installed the shared
// credentials count as holding nothing.
class SharedCredentialsReader {
public:
    virtual ~SharedCredentialsReader() = default;

    virtual SharedCredentials GetUserCredentials2() const = 0;

    static void install(std::shared_ptr<const SharedCredentialsReader> reader);
    static std::shared_ptr<const SharedCredentialsReader> installed();
    // What the installed reader reads now; nothing while none is installed.
    static SharedCredentials read();
};
