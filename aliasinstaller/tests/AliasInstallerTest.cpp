/*
 * Runs the alias tool against a set of test accounts and checks its exit status, its output and
 * the links it leaves in their homes. Three tables drive parameterized tests: the modes, alias
 * paths that are already taken, and runs that make no alias; a single test covers folders on the
 * way to the alias. The tests that hand files to other users build on the root fixture, the exit
 * cases on the plain one. Each test sets up its homes first, runs the tool once and then looks at
 * what is there.
 */
#include "AliasToolFixture.h"

#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace AliasToolTest;

namespace {

const QString kAlias = QStringLiteral("Corvane");

QByteArray message(const char* format, const QString& path)
{
    // The path replaces %1, and the result becomes UTF-8 bytes to compare with the tool's raw
    // output.
    return QString::fromUtf8(format).arg(path).toUtf8();
}

// GoogleTest appends this to the test's name, so labels must be unique within a table and hold
// only letters, digits and underscores.
template <typename Case>
std::string caseLabel(const testing::TestParamInfo<Case>& info)
{
    return info.param.label;
}

}  // namespace

// Failures name the case, not its bytes.
template <typename Case>
requires requires(const Case& c) { c.label; }
// This has to stay in the global namespace beside the case types: GoogleTest finds it through the
// type of its argument, and that search does not look into the unnamed namespace above.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.label;
}

// Which homes each mode reaches. The console user is kofi; all-users mode takes
// every account from user id 500 up whose home it owns, so omar (600) is in and
// lena (499), root, the service account and the account without a home are out.
struct ModeCase {
    const char* label;
    QStringList options;
    // The users who must end up with the alias; the others in kPeople must have none.
    QStringList aliased;
};

class AliasModes : public AliasToolAsRoot, public testing::WithParamInterface<ModeCase> {};

TEST_P(AliasModes, ReachTheirHomesOnlyAndHandEachAliasToItsUser)
{
    // The new variable hides the method of the same name in its own initializer, so the call needs
    // this->.
    const ToolRun run = this->run(GetParam().options + QStringList{targetThroughLink(), kAlias}, "kofi");

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput, "");
    // The empty error output also shows that accounts without a usable home are passed over
    // without a message.
    EXPECT_EQ(run.standardError, "");
    for (const FakeUser& user : kPeople) {
        if (GetParam().aliased.contains(user.name))
            expectAliasOf(user);
        else
            EXPECT_FALSE(entryAt(home(user.name) + '/' + kAlias)) << user.name;
    }
    // Even in all-users mode these stay untouched: root is below user id 500, the service account
    // does not own its home, and a missing home is not created.
    EXPECT_FALSE(entryAt(home("root") + '/' + kAlias));
    EXPECT_FALSE(entryAt(root() + "/service/" + kAlias));
    EXPECT_FALSE(entryAt(home("gone")));
}

// The last option wins, apart or grouped: "-u -a" and "-ua" reach all users, "-a -u" only the
// console user. No option at all behaves like "-u".
INSTANTIATE_TEST_SUITE_P(AliasTool, AliasModes,
                         testing::Values(ModeCase{"NoOption", {}, {"kofi"}}, ModeCase{"ConsoleUser", {"-u"}, {"kofi"}},
                                         ModeCase{"AllUsers", {"-a"}, kAllUsers},
                                         ModeCase{"UThenA", {"-u", "-a"}, kAllUsers},
                                         ModeCase{"AThenU", {"-a", "-u"}, {"kofi"}},
                                         ModeCase{"GroupedUA", {"-ua"}, kAllUsers}),
                         caseLabel<ModeCase>);

// Whatever its user already has at the alias path stays as it was, a dangling
// link included: the link is not followed, so nothing appears where it points.
struct ExistingCase {
    const char* label;
    const char* option;
    const char* owner;
    bool danglingLink;
    // The expected text with %1 for the path. The modes differ in the first letter: "File" for the
    // console user, "file" for all users.
    const char* message;
    // The users who must still get their alias although this owner's path is taken.
    QStringList othersAliased;
};

class AliasPathTaken : public AliasToolAsRoot, public testing::WithParamInterface<ExistingCase> {};

TEST_P(AliasPathTaken, IsLeftAloneAndReportedInTheModesWords)
{
    const ExistingCase& taken = GetParam();
    const FakeUser& owner = person(taken.owner);
    const QString path = home(owner.name) + '/' + kAlias;
    const QString planted = outside() + "/planted";
    if (taken.danglingLink) {
        plantLink(owner.name, kAlias, planted);
    } else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
        file.close();
        // The test creates the file as root; it is handed over so that the owner check after the
        // run can show that the tool changed nothing.
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner.uid, owner.gid), 0);
    }

    const ToolRun run = this->run({taken.option, target(), kAlias}, "kofi");

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError, message(taken.message, path));
    const auto entry = entryAt(path);
    // Stops the test here when the entry is gone, as the checks below read through it.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->st_uid, owner.uid);
    if (taken.danglingLink) {
        EXPECT_EQ(QFile::symLinkTarget(path), planted);
    } else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "mine");
    }
    // With a dangling link, something would be here if the tool had written through it.
    EXPECT_FALSE(entryAt(planted));
    for (const QString& other : taken.othersAliased)
        expectAliasOf(person(other));
}

// In all-users mode the one taken path gives status 1 and a single message, while omar and kofi
// still get theirs. In console-user mode nobody else is involved, so the list of others is empty.
INSTANTIATE_TEST_SUITE_P(
    AliasTool, AliasPathTaken,
    testing::Values(
        ExistingCase{"AllUsersFile", "-a", "ines", false, "file \"%1\" already exists.\n", {"omar", "kofi"}},
        ExistingCase{"AllUsersDanglingLink", "-a", "ines", true, "file \"%1\" already exists.\n", {"omar", "kofi"}},
        ExistingCase{"ConsoleUserFile", "-u", "kofi", false, "File \"%1\" already exists.\n", {}},
        ExistingCase{"ConsoleUserDanglingLink", "-u", "kofi", true, "File \"%1\" already exists.\n", {}}),
    caseLabel<ExistingCase>);

// An alias inside a folder of the home: a real folder takes it; a link planted
// in the folder's place is not followed; a missing folder is reported, not
// created. Each failing user is named and the run ends with status 1.
TEST_F(AliasToolAsRoot, AFolderOnTheWayIsNeverFollowedOutOfTheHome)
{
    const FakeUser& omar = person("omar");
    ASSERT_TRUE(QDir().mkpath(home("omar") + "/Desktop"));
    ASSERT_EQ(::chown(QFile::encodeName(home("omar") + "/Desktop").constData(), omar.uid, omar.gid), 0);
    // omar has a real Desktop, ines a link to a folder outside her home in its place, and kofi no
    // Desktop at all.
    plantLink("ines", "Desktop", outside());

    const ToolRun run = this->run({"-a", target(), "Desktop//./Corvane"});

    EXPECT_EQ(run.exitCode, 1);
    // The messages follow ascending user ids, the order in which the tool goes through the
    // accounts, and show the alias without its empty and "." components. The link in place of the
    // folder reads as "Not a directory", because it is opened as a folder without being followed.
    EXPECT_EQ(run.standardError,
              message("Cannot make alias \"%1\": Not a directory\n", home("ines") + "/Desktop/Corvane") +
                  message("Cannot make alias \"%1\": No such file or directory\n", home("kofi") + "/Desktop/Corvane"));
    expectAliasOf(omar, "Desktop/Corvane");
    // Hidden and system entries are listed too, since a dangling link would otherwise not show up.
    EXPECT_TRUE(QDir(outside()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_FALSE(entryAt(home("kofi") + "/Desktop"));
}

// What the command line and the cases that make no alias end with. None of
// them needs root, and none leaves an alias anywhere.
struct ExitCase {
    const char* label;
    QStringList arguments;
    // An empty string stands for the login screen. The cases without a value end before the tool
    // asks for the console user.
    std::optional<QString> consoleUser;
    int exitCode;
    // Whether the usage text is expected on standard output, which must be empty otherwise.
    bool usage;
    // Nothing where the option parser has its own say.
    std::optional<QString> standardError;
};

class AliasToolExits : public AliasTool, public testing::WithParamInterface<ExitCase> {
protected:
    // The table is built before a fixture exists, so it names the paths by placeholders that are
    // filled in here.
    QString expanded(QString text) const
    {
        return text.replace("{target}", target()).replace("{root}", root());
    }
};

TEST_P(AliasToolExits, PrintWhatHappenedAndEndWithTheirStatus)
{
    QStringList arguments;
    for (const QString& argument : GetParam().arguments)
        arguments << expanded(argument);

    const ToolRun run = this->run(arguments, GetParam().consoleUser);

    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    const QString program = CorvaneTest::builtProgram("corvane-aliasinstaller");
    // The usage line starts with the name the tool was called by, so the expected text is put
    // together from the program's path.
    const QByteArray usage =
        "usage: " + program.toUtf8() + " [-a][-u] <file or directory> alias\n"
        "       -a  --  Install an alias in all users home folder. alias will be read as a relative path.\n"
        "       -u  --  Install an alias in the current logged in user home folder. alias will be read as a relative "
        "path.\n";
    EXPECT_EQ(run.standardOutput, GetParam().usage ? usage : QByteArray());
    if (GetParam().standardError) {
        EXPECT_EQ(QString::fromUtf8(run.standardError), expanded(*GetParam().standardError));
    }
    for (const QString& name : kAllUsers + QStringList{"root"})
        EXPECT_FALSE(entryAt(home(name) + '/' + kAlias)) << name.toStdString();
}

// The first five cases fail in the parser; "-a" after the target is no option any more but a third
// operand. The target comes next: "passwd" is a file, so a path inside it gives "Not a directory"
// and status 255. "Desktop/../../Corvane" is refused at its first "..", and "/." has only an empty
// and a "." component, so no name is left. The last three get as far as the console user, and of
// these only the empty login screen ends with 0.
INSTANTIATE_TEST_SUITE_P(
    AliasTool, AliasToolExits,
    testing::Values(
        ExitCase{"NoOperands", {}, std::nullopt, 1, true, ""},
        ExitCase{"OneOperand", {"{target}"}, std::nullopt, 1, true, ""},
        ExitCase{"ThreeOperands", {"{target}", "Corvane", "more"}, std::nullopt, 1, true, ""},
        ExitCase{"UnknownOption", {"-x", "{target}", "Corvane"}, std::nullopt, 1, true, std::nullopt},
        ExitCase{"OptionAfterTheOperands", {"{target}", "-a", "Corvane"}, std::nullopt, 1, true, ""},
        ExitCase{"MissingTarget", {"{root}/nothing", "Corvane"}, std::nullopt, 255, false,
                 "\"{root}/nothing\" was not found\n"},
        ExitCase{"UnresolvableTarget", {"{root}/passwd/inside", "Corvane"}, std::nullopt, 255, false,
                 "\"{root}/passwd/inside\" cannot be resolved: Not a directory\n"},
        ExitCase{"AliasLeavingTheHome", {"-a", "{target}", "Desktop/../../Corvane"}, std::nullopt, 1, false,
                 "The alias \"Desktop/../../Corvane\" must name a file inside the home folder\n"},
        ExitCase{"AliasNamingNoFile", {"{target}", "/."}, "kofi", 1, false,
                 "The alias \"/.\" must name a file inside the home folder\n"},
        ExitCase{"NobodyLoggedIn", {"{target}", "Corvane"}, "", 0, false, "No user is currently logged in\n"},
        ExitCase{"ConsoleUserWithoutHome", {"-u", "{target}", "Corvane"}, "gone", 1, false,
                 "No home folder for the console user (user id 1002)\n"},
        ExitCase{"UnknownConsoleUser", {"{target}", "Corvane"}, "nobody-here", 1, false,
                 "No user \"nobody-here\" to be the console user\n"}),
    caseLabel<ExitCase>);
