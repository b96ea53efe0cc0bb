#pragma once

#include "Foundation/Enumerations.h"

#include <QString>

#include <functional>
#include <memory>

// The server calls that the login manager makes with a token at hand: the
// signed-in user's profile, whose answer tells whether the server still takes
// the token, and the sign-out. The REST facade, a layer above the login
// manager, serves them and installs its maker as the library loads.
class LoginServerCalls {
public:
    virtual ~LoginServerCalls() = default;

    virtual ApiReturnState loggedInUserProfileState() = 0;
    virtual void setUserID(const QString& userID) = 0;
    virtual bool logOut() = 0;

    using Maker = std::function<std::unique_ptr<LoginServerCalls>()>;
    static void install(Maker maker);
    // One set of calls for one use, sharing what the first call learnt; none
    // while no maker is installed.
    static std::unique_ptr<LoginServerCalls> make();
};
