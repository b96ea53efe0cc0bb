#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <vector>

namespace AliasToolTest {

struct FakeUser {
    const char* name;
    uid_t uid;
    gid_t gid;
};

// Accounts on both sides of the first user id the tool takes (500), and of
// Debian's own (1000), so a test shows which bound decides.
inline const std::vector<FakeUser> kPeople{
    {"lena", 499, 499}, {"omar", 600, 100}, {"ines", 1000, 1000}, {"kofi", 1001, 100}};
// The ones all-users mode gives an alias to.
inline const QStringList kAllUsers{"omar", "ines", "kofi"};

struct ToolRun {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Fake accounts with homes under the test's temporary folder, served to the
// tool by nss_wrapper: the people above, root, a service account (uid 700)
// whose "home" is a folder root owns, and an account (1002) whose home does not
// exist. Without root the homes stay the test's own.
class AliasTool : public testing::Test {
protected:
    void SetUp() override;

    static bool runsAsRoot();
    QString root() const;
    QString home(const QString& name) const;
    // The folder the tool is asked to alias, and a link to it the tests pass instead.
    QString target() const;
    QString targetThroughLink() const;
    // A folder outside every home, where planted links point.
    QString outside() const;
    QString systemBusAddress() const { return m_systemBus; }
    void setSystemBusAddress(const QString& address) { m_systemBus = address; }

    // Runs the tool. Without a console user the test names none, so the tool asks
    // the system bus, which by default does not exist.
    ToolRun run(const QStringList& arguments, const std::optional<QString>& consoleUser = std::nullopt) const;

    // A symbolic link that `name` made in their own home.
    void plantLink(const QString& name, const QString& relative, const QString& pointsTo) const;

    // The alias is a link to the resolved target, owned by its user and the user's group.
    void expectAliasOf(const FakeUser& user, const QString& relative = QStringLiteral("Corvane")) const;
    static std::optional<struct stat> entryAt(const QString& path);

private:
    void writeAccounts() const;

    QString m_systemBus;
};

class AliasToolAsRoot : public AliasTool {
protected:
    void SetUp() override;
};

const FakeUser& person(const QString& name);

}  // namespace AliasToolTest
