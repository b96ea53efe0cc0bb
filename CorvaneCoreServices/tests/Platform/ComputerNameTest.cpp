/*
 * Checks how the computer's name is found: prettyHostName takes the PRETTY_HOSTNAME value out of a
 * settings text, and localizedName reads such a file by its path and falls back to the system's
 * host name.
 */
#include "Platform/ComputerName.h"

#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

namespace {

struct MachineInfoCase {
    const char* name;
    QByteArray text;
    QString pretty;
};

// GoogleTest finds this overload by argument type and prints the row's name instead of its raw
// bytes.
void PrintTo(const MachineInfoCase& row, std::ostream* out)
{
    *out << row.name;
}

class ComputerNamePretty : public testing::TestWithParam<MachineInfoCase> {};

TEST_P(ComputerNamePretty, TakesTheValueAsTheSettingsFileWritesIt)
{
    EXPECT_EQ(ComputerName::prettyHostName(GetParam().text), GetParam().pretty);
}

INSTANTIATE_TEST_SUITE_P(
    MachineInfo, ComputerNamePretty,
    testing::Values(MachineInfoCase{"DoubleQuoted", "ICON_NAME=computer\nPRETTY_HOSTNAME=\"Ana's Laptop\"\n", "Ana's Laptop"},
                    MachineInfoCase{"SingleQuoted", "PRETTY_HOSTNAME='Büro \"2\"'\n", "Büro \"2\""},
                    MachineInfoCase{"Bare", "PRETTY_HOSTNAME=studio\nCHASSIS=desktop\n", "studio"},
                    MachineInfoCase{"Escaped", "PRETTY_HOSTNAME=\"a \\\"b\\\" \\\\ c\"\n", "a \"b\" \\ c"},
                    MachineInfoCase{"OtherKeysOnly", "PRETTY_HOSTNAMES=x\nHOSTNAME=y\n", ""},
                    MachineInfoCase{"Empty", "PRETTY_HOSTNAME=\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComputerName, IsTheHostNameWithoutAPrettyOne)
{
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const QString file = CorvaneTest::currentHome().root() + "/machine-info";
    // The file does not exist yet, which makes this the fallback case.
    EXPECT_EQ(ComputerName::localizedName(file), QString::fromLocal8Bit(host));

    QFile info(file);
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("PRETTY_HOSTNAME=\"Reception desk\"\n");
    info.close();
    EXPECT_EQ(ComputerName::localizedName(file), "Reception desk");
}

}  // namespace
