/*
 * Finds who is at the console by asking logind over the system bus. The order of the questions is
 * fixed: the seat's path leads to its active session, and the session's path to its class and its
 * user. Where there is no system bus, no logind or no such seat, the user who runs the tool is the
 * answer; other failures come out as Unknown with a text for the caller. Under test, an
 * environment variable can answer instead of the bus.
 */
#include "ConsoleUser.h"

#include "Accounts.h"

#include <systemd/sd-bus.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kSeat = "seat0";
// Test runs name the console user themselves; an empty name is the login screen.
constexpr const char* kTestConsoleUser = "CORVANE_TEST_CONSOLE_USER";

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// Keeps the error of a bus call until it has been turned into a decision or a text, and frees it
// at the end of the scope.
class BusError {
public:
    ~BusError() { sd_bus_error_free(&m_error); }
    sd_bus_error* get() { return &m_error; }
    // No logind to answer: none on the bus, none that the bus can start, or no seat0.
    bool meansNoLogin() const
    {
        // 33 is the length of the prefix with its last dot, so each error name of the bus's Spawn
        // family matches.
        return sd_bus_error_has_names(&m_error, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                                      "org.freedesktop.login1.NoSuchSeat")
            || (m_error.name && std::strncmp(m_error.name, "org.freedesktop.DBus.Error.Spawn.", 33) == 0);
    }
    std::string text(int result) const
    {
        // sd-bus returns negative errno values; a failure that came without a message is described
        // by its number.
        return m_error.message ? m_error.message : std::strerror(-result);
    }

private:
    sd_bus_error m_error = SD_BUS_ERROR_NULL;
};

ConsoleUser user(uid_t uid)
{
    return {ConsoleUser::Kind::User, uid, {}};
}

ConsoleUser noOne()
{
    return {ConsoleUser::Kind::NoOne, 0, {}};
}

ConsoleUser unknown(const std::string& problem)
{
    return {ConsoleUser::Kind::Unknown, 0, problem};
}

ConsoleUser loginFailed(const std::string& problem)
{
    return unknown("Cannot ask logind for the console user: " + problem);
}

ConsoleUser testConsoleUser(const char* name)
{
    if (!*name)
        return noOne();
    const auto account = accountNamed(name);
    // A name without an account gives Unknown; it does not fall back to the user who runs the
    // tool.
    return account ? user(account->uid) : unknown(std::string("No user \"") + name + "\" to be the console user");
}

ConsoleUser askLogin(sd_bus* bus)
{
    BusError error;
    sd_bus_message* raw = nullptr;
    int result = sd_bus_call_method(bus, kLogin, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                    "GetSeat", error.get(), &raw, "s", kSeat);
    Message reply(raw);
    // Only this first question may fall back to the user who runs the tool. Once logind has named
    // the seat, a failure is reported, since the fallback could pick someone who is not at the
    // console.
    if (result < 0)
        return error.meansNoLogin() ? user(::getuid()) : loginFailed(error.text(result));
    const char* seat = nullptr;
    if ((result = sd_bus_message_read(reply.get(), "o", &seat)) < 0)
        return loginFailed(std::strerror(-result));
    // The text belongs to the message it was read from, so it is copied before that message is
    // replaced.
    std::string seatPath = seat;

    result = sd_bus_get_property(bus, kLogin, seatPath.c_str(), "org.freedesktop.login1.Seat", "ActiveSession",
                                 error.get(), &raw, "(so)");
    reply.reset(raw);
    const char* sessionId = nullptr;
    const char* session = nullptr;
    // The answer is read only after a successful call, so result holds the code of whichever step
    // failed.
    if (result < 0 || (result = sd_bus_message_read(reply.get(), "(so)", &sessionId, &session)) < 0)
        return loginFailed(error.text(result));
    // A seat without an active session answers with an empty session id.
    if (!*sessionId)
        return noOne();
    const std::string sessionPath = session;

    char* sessionClass = nullptr;
    result = sd_bus_get_property_string(bus, kLogin, sessionPath.c_str(), "org.freedesktop.login1.Session", "Class",
                                        error.get(), &sessionClass);
    if (result < 0)
        return loginFailed(error.text(result));
    // The display manager's greeter is the login screen: nobody is logged in yet.
    const bool greeter = std::strcmp(sessionClass, "greeter") == 0;
    // sd-bus leaves this string to the caller to free, so it is compared first and freed ahead of
    // both ways on.
    std::free(sessionClass);
    if (greeter)
        return noOne();

    result = sd_bus_get_property(bus, kLogin, sessionPath.c_str(), "org.freedesktop.login1.Session", "User",
                                 error.get(), &raw, "(uo)");
    reply.reset(raw);
    uint32_t uid = 0;
    const char* userPath = nullptr;
    if (result < 0 || (result = sd_bus_message_read(reply.get(), "(uo)", &uid, &userPath)) < 0)
        return loginFailed(error.text(result));
    return user(uid);
}

}  // namespace

ConsoleUser findConsoleUser()
{
    // The name from the environment counts only when UnitTest is set as well; with UnitTest alone
    // the bus is asked as usual.
    if (std::getenv("UnitTest")) {
        if (const char* name = std::getenv(kTestConsoleUser))
            return testConsoleUser(name);
    }
    sd_bus* raw = nullptr;
    // Without a system bus there is no logind to ask, so the user who runs the tool counts.
    if (sd_bus_open_system(&raw) < 0)
        return user(::getuid());
    const Bus bus(raw);
    return askLogin(bus.get());
}
