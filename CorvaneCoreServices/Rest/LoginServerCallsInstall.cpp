#include "Login/LoginServerCalls.h"

#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"

namespace {

class FacadeCalls : public LoginServerCalls {
public:
    ApiReturnState loggedInUserProfileState() override { return m_services.GetLoggedInUserProfile().state; }
    void setUserID(const QString& userID) override { m_services.SetUserID(userID); }
    bool logOut() override { return m_services.LogOut().status; }

private:
    CorvaneRestApiServices m_services{URLSession::shared()};
};

// Installed as the library loads: the login manager is used before, and
// without, any program's start-up.
[[maybe_unused]] const bool facadeCallsInstalled =
    (LoginServerCalls::install([] { return std::make_unique<FacadeCalls>(); }), true);

}  // namespace
