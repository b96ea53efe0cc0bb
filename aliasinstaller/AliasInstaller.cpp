/*
 * Runs the alias tool from its arguments to its exit status. The command line is parsed first,
 * then the target is resolved to an absolute path and the alias operand is read as a path inside a
 * home; a failure in one of these ends the run before an account is looked at. After that, one of
 * two modes opens the homes, has the link written and given to its user, and turns failures into
 * messages on standard error. Both modes take the owner's user and group ids from the account
 * records, not from the running process.
 */
#include "AliasInstaller.h"

#include "Accounts.h"
#include "AliasWriter.h"
#include "CVDirectoryServicesManager.h"
#include "ConsoleUser.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// 255 is kept for a target that cannot be resolved, which tells it apart from the other failures,
// which give 1.
enum ExitStatus { kSucceeded = 0, kFailed = 1, kTargetFailed = 255 };

// All-users mode leaves the system's accounts out.
constexpr unsigned kFirstUserID = 500;

struct CommandLine {
    bool allUsers = false;
    std::string target;
    std::string alias;
};

void printUsage(const char* invocation)
{
    std::printf("usage: %s [-a][-u] <file or directory> alias\n", invocation);
    std::printf("       -a  --  Install an alias in all users home folder. alias will be read as a relative path.\n");
    std::printf("       -u  --  Install an alias in the current logged in user home folder. alias will be read as a "
                "relative path.\n");
}

std::optional<CommandLine> parseCommandLine(int argc, char** argv)
{
    CommandLine commandLine;
    // "+": options only before the operands, as the standard parser reads them.
    for (int option; (option = ::getopt(argc, argv, "+au")) != -1;) {
        // The last of the two options wins, so "-u -a" means all users and "-a -u" the console
        // user. For an unknown letter getopt has already printed its own message.
        if (option == 'a')
            commandLine.allUsers = true;
        else if (option == 'u')
            commandLine.allUsers = false;
        else
            return std::nullopt;
    }
    // getopt leaves optind at the first operand, and exactly two must remain. With "target -a
    // alias" it stops at once, three remain and the usage is shown.
    if (argc - optind != 2)
        return std::nullopt;
    commandLine.target = argv[optind];
    commandLine.alias = argv[optind + 1];
    return commandLine;
}

struct ResolvedTarget {
    std::string path;
    int status = kSucceeded;
};

ResolvedTarget resolveTarget(const std::string& operand)
{
    // realpath allocates its result with malloc, hence free as the deleter. The path it gives is
    // absolute, so the link does not depend on the folder the tool was started in.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(operand.c_str(), nullptr), &std::free);
    if (resolved)
        return {resolved.get()};
    if (errno == ENOENT)
        std::fprintf(stderr, "\"%s\" was not found\n", operand.c_str());
    else
        std::fprintf(stderr, "\"%s\" cannot be resolved: %s\n", operand.c_str(), std::strerror(errno));
    return {{}, kTargetFailed};
}

std::string ownerName(const Account& account, gid_t gid)
{
    // A group id without a known name is shown as its number, as in "omar:600".
    const auto group = CVDirectoryServicesManager::defaultManager().groupForGID(gid);
    return account.name + ':' + (group ? *group : std::to_string(gid));
}

// Reports what went wrong; the "already exists" line is the caller's, as it
// differs between the modes.
void reportFailure(const AliasOutcome& outcome, const std::string& file, const Account& owner, gid_t gid)
{
    if (outcome.kind == AliasOutcome::Kind::NotMade)
        std::fprintf(stderr, "Cannot make alias \"%s\": %s\n", file.c_str(), std::strerror(outcome.error));
    else if (outcome.kind == AliasOutcome::Kind::NotGiven)
        std::fprintf(stderr, "Cannot give alias \"%s\" to %s: %s\n", file.c_str(), ownerName(owner, gid).c_str(),
                     std::strerror(outcome.error));
}

void reportHomeFailure(const Home& home, const Account& account)
{
    std::fprintf(stderr, "Cannot open home folder \"%s\": %s\n", account.home.c_str(), std::strerror(home.error));
}

int installForConsoleUser(const std::string& target, const AliasPath& alias)
{
    const ConsoleUser console = findConsoleUser();
    if (console.kind == ConsoleUser::Kind::NoOne) {
        // An empty console is no error: nothing is installed and the run still succeeds.
        std::fputs("No user is currently logged in\n", stderr);
        return kSucceeded;
    }
    if (console.kind == ConsoleUser::Kind::Unknown) {
        std::fprintf(stderr, "%s\n", console.problem.c_str());
        return kFailed;
    }
    const auto account = accountWithID(console.uid);
    // A default Home is Missing, so an account that is not found ends in the Missing branch below,
    // and the Failed branch can dereference the account.
    const Home home = account ? openHome(*account) : Home{};
    if (home.state == Home::State::Failed) {
        reportHomeFailure(home, *account);
        return kFailed;
    }
    if (home.state == Home::State::Missing) {
        std::fprintf(stderr, "No home folder for the console user (user id %u)\n", unsigned(console.uid));
        return kFailed;
    }
    const std::string file = aliasFileIn(account->home, alias);
    const AliasOutcome outcome = writeAlias(home.folder, alias, target, account->uid, account->gid);
    if (outcome.kind == AliasOutcome::Kind::Exists)
        std::fprintf(stderr, "File \"%s\" already exists.\n", file.c_str());
    reportFailure(outcome, file, *account, account->gid);
    return outcome.kind == AliasOutcome::Kind::Made ? kSucceeded : kFailed;
}

// Every account from the first user id up whose home exists gets the alias;
// one user's failure does not keep the others from theirs.
int installForAllUsers(const std::string& target, const AliasPath& alias)
{
    bool failed = false;
    for (const AccountEntry& entry : CVDirectoryServicesManager::defaultManager().usersArray()) {
        if (entry.id < kFirstUserID)
            continue;
        // The home comes from the record found by name, the group and the name in messages from
        // the one found by id. An entry that fails either lookup is skipped without counting as a
        // failure.
        const auto account = accountNamed(entry.name);
        const auto owner = accountWithID(entry.id);
        if (!account || !owner)
            continue;
        const Home home = openHome(*account);
        if (home.state != Home::State::Open) {
            if (home.state == Home::State::Failed)
                reportHomeFailure(home, *account);
            // A home that is missing or not owned by its account is passed over in silence; one
            // that could not be opened for another reason makes the run fail.
            failed = failed || home.state == Home::State::Failed;
            continue;
        }
        const std::string file = aliasFileIn(account->home, alias);
        const AliasOutcome outcome = writeAlias(home.folder, alias, target, entry.id, owner->gid);
        if (outcome.kind == AliasOutcome::Kind::Exists)
            std::fprintf(stderr, "file \"%s\" already exists.\n", file.c_str());
        reportFailure(outcome, file, *owner, owner->gid);
        // An alias path already taken counts as a failure too, so the run ends with 1 even if the
        // other users got their alias.
        failed = failed || outcome.kind != AliasOutcome::Kind::Made;
    }
    return failed ? kFailed : kSucceeded;
}

}  // namespace

int runAliasInstaller(int argc, char** argv)
{
    const auto commandLine = parseCommandLine(argc, argv);
    if (!commandLine) {
        printUsage(argc > 0 ? argv[0] : "corvane-aliasinstaller");
        return kFailed;
    }
    // The target is checked before the alias, so when both are bad the status is 255 and not 1.
    const ResolvedTarget target = resolveTarget(commandLine->target);
    if (target.status != kSucceeded)
        return target.status;
    const auto alias = aliasPathFromOperand(commandLine->alias);
    if (!alias) {
        std::fprintf(stderr, "The alias \"%s\" must name a file inside the home folder\n", commandLine->alias.c_str());
        return kFailed;
    }
    return commandLine->allUsers ? installForAllUsers(target.path, *alias)
                                 : installForConsoleUser(target.path, *alias);
}
