/*
 * Checks how a default route is detected, both as a single query and as a stream of change
 * notices. One test feeds the query a made-up tree of kernel files, another compares it with the
 * ip command on the host. The namespace checks run this same executable again under unshare in a
 * child mode; the child prints what it sees and the parent compares the text. They need root and
 * are skipped without it.
 */
#include "Platform/ProcessRunner.h"
#include "Platform/Reachability.h"
#include "Platform/ReachabilityMonitor.h"

#include "Support/ChildMode.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"
#include "Support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;

CORVANE_TEST_CHILD_MODE(printReachability)
{
    // Runs without a root argument, so it reads the real kernel files as seen from the namespace
    // the child was started in.
    std::fputs(Reachability::hasDefaultRoute() ? "reachable\n" : "unreachable\n", stdout);
    return 0;
}

// In a network namespace of its own, with its own view of /sys: a link that
// comes up with a default route, then loses its carrier.
CORVANE_TEST_CHILD_MODE(followReachability)
{
    // The first element is the program and the rest are its arguments, so a command list must not
    // be empty.
    const auto run = [](const QStringList& arguments) { return ProcessRunner::run(arguments[0], arguments.mid(1)).succeeded(); };
    // A sysfs mount shows the network devices of the namespace it was mounted from. Without a
    // fresh one, /sys/class/net would still list the host's links and not v0. Each failing step
    // returns its own code, 2 to 5, which the parent sees as the exit code.
    if (!run({"mount", "-t", "sysfs", "sysfs", "/sys"}))
        return 2;
    DefaultRouteMonitor monitor;
    // Listening starts before any link exists, so the change to online cannot slip by before the
    // monitor watches.
    if (!monitor.startNotifier())
        return 3;
    const auto state = [&] { return ReachabilityMonitor::isOnline(monitor.connection()) ? "online" : "offline"; };
    std::printf("start %s\n", state());
    int changes = 0;
    QObject::connect(&monitor, &ReachabilityMonitor::reachabilityChanged, [&] {
        ++changes;
        std::printf("changed %s\n", state());
    });
    const QList<QStringList> linkUp = {{"ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"},
                                       {"ip", "link", "set", "v0", "up"},
                                       {"ip", "link", "set", "v1", "up"},
                                       {"ip", "addr", "add", "10.9.8.7/24", "dev", "v0"},
                                       {"ip", "route", "add", "default", "via", "10.9.8.1", "dev", "v0"}};
    for (const QStringList& command : linkUp)
        if (!run(command))
            return 4;
    // Waiting here keeps the two changes apart; taking the link down at once could merge them into
    // none. A timeout is not checked, but it shows up as a missing line in the output.
    CorvaneTest::waitUntil([&] { return changes == 1; }, 5s);
    // Takes down the peer, not v0 itself: v0 stays administratively up and loses just its carrier.
    if (!run({"ip", "link", "set", "v1", "down"}))
        return 5;
    CorvaneTest::waitUntil([&] { return changes == 2; }, 5s);
    std::fflush(stdout);
    return 0;
}

namespace {

// The IPv4 table opens with this heading line; the IPv6 table has none, so only the former gets
// one.
const char* kIpv4Header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// Destination and source of an IPv6 route, both with prefix length 00, so they match any address.
// The trailing space lets the next hop follow directly.
const char* kIpv6Any = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 ";

// A fake kernel: routing tables and interface flags under a folder of the test.
struct FakeKernel {
    // Paths passed to the methods are absolute and are appended to this prefix. Kernels made
    // within one test share it, so a later case overwrites the files of the one before.
    QString root = CorvaneTest::currentHome().root() + "/kernel";

    void write(const QString& path, const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(root + path).path());
        QFile file(root + path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
    void interface(const QString& name, const char* flags, const char* operstate) const
    {
        write("/sys/class/net/" + name + "/flags", flags);
        write("/sys/class/net/" + name + "/operstate", operstate);
    }
};

}  // namespace

TEST(Reachability, ReadsTheDefaultRouteFromTheKernelTables)
{
    struct Case {
        const char* what;
        QByteArray ipv4;
        QByteArray ipv6;
        const char* eth0Flags;
        const char* eth0State;
        bool expected;
    };
    // Addresses are hexadecimal with their bytes reversed: 010200C0 is 192.0.2.1. Destination and
    // mask of zero make it a default route, and flags 0003 mean up and through a gateway.
    const QByteArray v4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const QByteArray v4Subnet = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const QByteArray v6Default = QByteArray(kIpv6Any) + "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n";
    // Matches any destination just as a default route does, but its flags 00200200 contain the
    // reject bit 0200, so it must not count as a way out.
    const QByteArray v6LoopbackReject = QByteArray(kIpv6Any) + "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
    // The lowest bit of the interface flags means up: 0x1003 has it and 0x1002 does not. With
    // 0x1003 the operstate decides, and "unknown" passes because tunnels often report no better.
    // Route flags 0002 name a gateway but lack the up bit.
    const Case cases[] = {
        {"IPv4 default route", v4Default, v6LoopbackReject, "0x1003", "up", true},
        {"IPv6 default route only", v4Subnet, v6Default, "0x1003", "up", true},
        {"no default route", v4Subnet, v6LoopbackReject, "0x1003", "up", false},
        {"interface down", v4Default, v6Default, "0x1002", "down", false},
        {"cable unplugged", v4Default, v6Default, "0x1003", "lowerlayerdown", false},
        {"link without carrier", v4Default, v6Default, "0x1003", "down", false},
        {"tunnel of unknown state", v4Default, v6LoopbackReject, "0x1091", "unknown", true},
        {"route not up", "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", "", "0x1003", "up", false},
        {"empty tables", "", "", "0x1003", "up", false},
    };
    for (const Case& c : cases) {
        FakeKernel kernel;
        kernel.write("/proc/net/route", kIpv4Header + c.ipv4);
        kernel.write("/proc/net/ipv6_route", c.ipv6);
        kernel.interface("eth0", c.eth0Flags, c.eth0State);
        EXPECT_EQ(Reachability::hasDefaultRoute(kernel.root), c.expected) << c.what;
    }
}

TEST(Reachability, AgreesWithTheHostAndSeesNoNetworkInAnEmptyNamespace)
{
    // A default route of either family is enough, so the expectation joins both listings.
    const bool hostHasRoute = !ProcessRunner::run("ip", {"route", "show", "default"}).standardOutput.trimmed().isEmpty() ||
                              !ProcessRunner::run("ip", {"-6", "route", "show", "default"}).standardOutput.trimmed().isEmpty();
    EXPECT_EQ(Reachability::hasDefaultRoute(), hostHasRoute);

    // The skip comes after the host comparison, so that part also runs for ordinary users.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a network namespace needs root";
    CorvaneTest::TestProcess isolated("unshare", {"-n", "--", QCoreApplication::applicationFilePath()},
                                      CorvaneTest::childEnvironment("printReachability"));
    ASSERT_TRUE(isolated.waitForExit(10s));
    EXPECT_EQ(isolated.standardOutput().trimmed(), "unreachable");
}

TEST(ReachabilityMonitor, SaysWhenTheDefaultRouteComesAndWhenItsLinkGoes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a network namespace needs root";
    // The extra -m gives the child its own mounts, so the sysfs it mounts on /sys does not cover
    // the host's.
    CorvaneTest::TestProcess isolated("unshare", {"-n", "-m", "--", QCoreApplication::applicationFilePath()},
                                      CorvaneTest::childEnvironment("followReachability"));
    // Leaves room for the two waits of up to 5 seconds in the child plus its commands.
    ASSERT_TRUE(isolated.waitForExit(20s));
    EXPECT_EQ(isolated.exitCode(), 0) << isolated.standardError().toStdString();
    // The exact text also rules out surplus notices: five setup commands must lead to a single
    // change.
    EXPECT_EQ(isolated.standardOutput(), "start offline\nchanged online\nchanged offline\n");
}
