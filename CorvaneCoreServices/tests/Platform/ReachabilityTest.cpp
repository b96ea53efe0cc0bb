#include "Platform/ProcessRunner.h"
#include "Platform/Reachability.h"

#include "Support/ChildMode.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;

CORVANE_TEST_CHILD_MODE(printReachability)
{
    std::fputs(Reachability::hasDefaultRoute() ? "reachable\n" : "unreachable\n", stdout);
    return 0;
}

namespace {

const char* kIpv4Header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
const char* kIpv6Any = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 ";

// A fake kernel: routing tables and interface flags under a folder of the test.
struct FakeKernel {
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
    const QByteArray v4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const QByteArray v4Subnet = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const QByteArray v6Default = QByteArray(kIpv6Any) + "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n";
    const QByteArray v6LoopbackReject = QByteArray(kIpv6Any) + "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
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
    const bool hostHasRoute = !ProcessRunner::run("ip", {"route", "show", "default"}).standardOutput.trimmed().isEmpty() ||
                              !ProcessRunner::run("ip", {"-6", "route", "show", "default"}).standardOutput.trimmed().isEmpty();
    EXPECT_EQ(Reachability::hasDefaultRoute(), hostHasRoute);

    if (::geteuid() != 0)
        GTEST_SKIP() << "a network namespace needs root";
    CorvaneTest::TestProcess isolated("unshare", {"-n", "--", QCoreApplication::applicationFilePath()},
                                      CorvaneTest::childEnvironment("printReachability"));
    ASSERT_TRUE(isolated.waitForExit(10s));
    EXPECT_EQ(isolated.standardOutput().trimmed(), "unreachable");
}
