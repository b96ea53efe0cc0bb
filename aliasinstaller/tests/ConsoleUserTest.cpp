/*
 * Checks whose home gets the alias when the tool has to ask logind for the console user. Most
 * cases start a private dbus-daemon and then this same test program again as a child, which takes
 * logind's name on that bus and answers as the scenario in its environment says. The order
 * matters: the daemon's address is needed to start the child, and the child must report ready
 * before the tool runs. The test then compares exit code, error text and the homes with the case.
 */
#include "AliasToolFixture.h"

#include "Support/ChildMode.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace std::chrono_literals;
using namespace AliasToolTest;

namespace {

const char* kScenarioVariable = "CORVANE_TEST_LOGIN_SCENARIO";
// Both the ActiveSession answer and the served session object use this path, so a caller that
// follows the answer finds the object.
const char* kSessionPath = "/org/freedesktop/login1/session/c1";

// What the stand-in for logind answers: "user" and "greeter" have kofi's
// session (uid 1001) active on seat0, "no-session" has none active, "no-seat"
// knows no seat0, and "denied" refuses to say.
std::string g_scenario;

int getSeat(sd_bus_message* call, void*, sd_bus_error* error)
{
    const char* seat = nullptr;
    if (const int result = sd_bus_message_read(call, "s", &seat); result < 0)
        return result;
    // Refusal comes before the look at the seat's name, so it holds for any seat. The error calls
    // return a negative number, which sd-bus turns into an error reply.
    if (g_scenario == "denied")
        return sd_bus_error_set_const(error, SD_BUS_ERROR_ACCESS_DENIED, "Access denied");
    if (g_scenario == "no-seat" || std::strcmp(seat, "seat0") != 0)
        return sd_bus_error_setf(error, "org.freedesktop.login1.NoSuchSeat", "No seat '%s' known", seat);
    return sd_bus_reply_method_return(call, "o", "/org/freedesktop/login1/seat/seat0");
}

int activeSession(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    // An object path may not be empty in D-Bus, so "/" goes with the empty session id.
    if (g_scenario == "no-session")
        return sd_bus_message_append(reply, "(so)", "", "/");
    return sd_bus_message_append(reply, "(so)", "c1", kSessionPath);
}

int sessionClass(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    // The greeter's session still belongs to uid 1001, so only its class tells the two scenarios
    // apart.
    return sd_bus_message_append(reply, "s", g_scenario == "greeter" ? "greeter" : "user");
}

int sessionUser(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    // The "u" in the format reads a 32-bit unsigned value from the variable arguments, hence the
    // explicit type.
    return sd_bus_message_append(reply, "(uo)", uint32_t(1001), "/org/freedesktop/login1/user/_1001");
}

const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetSeat", "s", "o", getSeat, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};
const sd_bus_vtable kSeat[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ActiveSession", "(so)", activeSession, 0, 0),
    SD_BUS_VTABLE_END,
};
const sd_bus_vtable kSession[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Class", "s", sessionClass, 0, 0),
    SD_BUS_PROPERTY("User", "(uo)", sessionUser, 0, 0),
    SD_BUS_VTABLE_END,
};

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};

}  // namespace

// Serves the stand-in for logind on the system bus the test names, until ended.
CORVANE_TEST_CHILD_MODE(FakeLogin)
{
    g_scenario = qEnvironmentVariable(kScenarioVariable).toStdString();
    sd_bus* raw = nullptr;
    // Connects to the address in DBUS_SYSTEM_BUS_ADDRESS, which SetUp sets to the private
    // daemon's.
    if (sd_bus_open_system(&raw) < 0)
        return 2;
    const std::unique_ptr<sd_bus, BusUnref> bus(raw);
    // The name is requested last, so whoever finds it on the bus finds the objects already in
    // place; the first failing step stops the chain.
    const bool served =
        sd_bus_add_object_vtable(raw, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", kManager,
                                 nullptr) >= 0 &&
        sd_bus_add_object_vtable(raw, nullptr, "/org/freedesktop/login1/seat/seat0", "org.freedesktop.login1.Seat",
                                 kSeat, nullptr) >= 0 &&
        sd_bus_add_object_vtable(raw, nullptr, kSessionPath, "org.freedesktop.login1.Session", kSession, nullptr) >=
            0 &&
        sd_bus_request_name(raw, "org.freedesktop.login1", 0) >= 0;
    if (!served)
        return 2;
    std::printf("ready\n");
    // Output to a pipe is held in a buffer, so without the flush SetUp would wait in vain for this
    // line.
    std::fflush(stdout);
    for (;;) {
        const int result = sd_bus_process(raw, nullptr);
        if (result < 0)
            return 2;
        // Zero means nothing was left to process, and only then does it wait, without a time
        // limit; after a positive result it processes again at once, as more may be queued.
        if (result == 0 && sd_bus_wait(raw, UINT64_MAX) < 0)
            return 2;
    }
}

namespace {

// Who gets the alias when logind is asked: the active session's user; nobody
// at the login screen or with no session active; the user who runs the tool
// (root here) where there is no logind or no seat0; and no one, with a
// message, when logind answers with an error.
struct LoginCase {
    const char* label;
    // "no-bus" and "no-logind" are acted on by SetUp and never reach the child.
    const char* scenario;
    std::optional<FakeUser> aliased;
    int exitCode;
    const char* standardError;
};

const FakeUser kRoot{"root", 0, 0};
const char* kNobody = "No user is currently logged in\n";

class ConsoleUserFromLogind : public AliasToolAsRoot, public testing::WithParamInterface<LoginCase> {
protected:
    void SetUp() override
    {
        AliasToolAsRoot::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that method, so it is
        // checked here before any process starts. For "no-bus" the address of the missing socket
        // stays in force.
        if (IsSkipped() || HasFatalFailure() || scenario() == "no-bus")
            return;
        m_bus = std::make_unique<CorvaneTest::TestProcess>(
            "dbus-daemon", QStringList{"--session", "--nofork", "--print-address=1"});
        const QString address = m_bus->waitForLine("unix:", 10s).trimmed();
        ASSERT_FALSE(address.isEmpty()) << m_bus->standardError().toStdString();
        setSystemBusAddress(address);
        // The bus runs, but nobody owns logind's name on it.
        if (scenario() == "no-logind")
            return;
        QProcessEnvironment environment = CorvaneTest::childEnvironment("FakeLogin");
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", address);
        environment.insert(kScenarioVariable, scenario());
        m_login = std::make_unique<CorvaneTest::TestProcess>(QCoreApplication::applicationFilePath(), QStringList(),
                                                             environment);
        ASSERT_FALSE(m_login->waitForLine("ready", 10s).isEmpty()) << m_login->standardError().toStdString();
    }

    QString scenario() const { return QString::fromUtf8(GetParam().scenario); }

private:
    std::unique_ptr<CorvaneTest::TestProcess> m_bus;
    // Members are destroyed in reverse order, so the child on the bus goes before the daemon it is
    // connected to.
    std::unique_ptr<CorvaneTest::TestProcess> m_login;
};

void PrintTo(const LoginCase& login, std::ostream* out)
{
    *out << login.label;
}

}  // namespace

TEST_P(ConsoleUserFromLogind, DecidesWhoseHomeGetsTheAlias)
{
    // The variable hides the method of the same name from its own initializer on, hence this->. No
    // console user is passed, which leaves the tool to ask the bus.
    const ToolRun run = this->run({"-u", target(), "Corvane"});

    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_EQ(run.standardError, GetParam().standardError);
    std::vector<FakeUser> everyone = kPeople;
    everyone.push_back(kRoot);
    for (const FakeUser& user : everyone) {
        // Users are matched by uid. With "user" the alias is expected for kofi (1001), while lena,
        // omar, ines and root must have none.
        if (GetParam().aliased && GetParam().aliased->uid == user.uid)
            expectAliasOf(user);
        else
            EXPECT_FALSE(entryAt(home(user.name) + "/Corvane")) << user.name;
    }
}

// The label ends each test's name, so it has to be unique and free of spaces and dashes. In the
// last case "Access denied" is the text getSeat sent, passed on by the tool.
INSTANTIATE_TEST_SUITE_P(
    AliasTool, ConsoleUserFromLogind,
    testing::Values(LoginCase{"ActiveUserSession", "user", person("kofi"), 0, ""},
                    LoginCase{"Greeter", "greeter", std::nullopt, 0, kNobody},
                    LoginCase{"NoActiveSession", "no-session", std::nullopt, 0, kNobody},
                    LoginCase{"NoSeat0", "no-seat", kRoot, 0, ""},
                    LoginCase{"NoLogind", "no-logind", kRoot, 0, ""},
                    LoginCase{"NoSystemBus", "no-bus", kRoot, 0, ""},
                    LoginCase{"LogindRefuses", "denied", std::nullopt, 1,
                              "Cannot ask logind for the console user: Access denied\n"}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.label); });
