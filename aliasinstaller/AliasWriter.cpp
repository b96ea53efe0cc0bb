/*
 * Turns the alias operand into a path inside a home, opens a user's home and makes the symbolic
 * link there. Once the home is open, the work goes through folder descriptors, one name at a time,
 * so each step starts from the folder already opened and not from a path read again. writeAlias
 * needs a home whose state is Open. The link is made as the running user's and only then given to
 * its owner; the errno of a failed step travels in the outcome for the caller to report.
 */
#include "AliasWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

std::string AliasPath::relative() const
{
    std::string path;
    for (const std::string& folder : folders)
        path += folder + '/';
    return path + name;
}

std::optional<AliasPath> aliasPathFromOperand(const std::string& operand)
{
    std::vector<std::string> components;
    size_t start = 0;
    // "Desktop//./Corvane" splits into "Desktop", "", "." and "Corvane", which leaves the folder
    // "Desktop" and the name "Corvane". An empty operand or a trailing slash gives one last empty
    // component, which is dropped.
    while (start <= operand.size()) {
        const size_t end = std::min(operand.find('/', start), operand.size());
        std::string component = operand.substr(start, end - start);
        // ".." is refused wherever it stands, even where the path would still end inside the home.
        if (component == "..")
            return std::nullopt;
        if (!component.empty() && component != ".")
            components.push_back(std::move(component));
        start = end + 1;
    }
    if (components.empty())
        return std::nullopt;
    AliasPath alias;
    alias.name = std::move(components.back());
    components.pop_back();
    alias.folders = std::move(components);
    return alias;
}

std::string aliasFileIn(const std::string& home, const AliasPath& alias)
{
    const bool separated = !home.empty() && home.back() == '/';
    return home + (separated ? "" : "/") + alias.relative();
}

FileDescriptor::FileDescriptor(int fd)
    : m_fd(fd)
{
}

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source is left at -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this check, a move onto itself would close the descriptor and keep its number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Home openHome(const Account& account)
{
    Home home;
    // The home's own path is the administrator's, so it may lead through links.
    home.folder = FileDescriptor(::open(account.home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!home.folder.valid()) {
        home.error = errno;
        home.state = (errno == ENOENT || errno == ENOTDIR) ? Home::State::Missing : Home::State::Failed;
    } else if (::fstat(home.folder.get(), &status) != 0) {
        home.error = errno;
        home.state = Home::State::Failed;
    } else {
        // A home owned by another user counts as missing, with no error number to report.
        home.state = status.st_uid == account.uid ? Home::State::Open : Home::State::Missing;
    }
    return home;
}

namespace {

AliasOutcome outcome(AliasOutcome::Kind kind, int error = 0)
{
    return {kind, error};
}

// Sets the owner of the link just made, on the link itself. The link is opened
// first and checked to be the one this process made, so a name swapped in the
// meantime is never handed over.
int giveLink(int folder, const std::string& name, uid_t uid, gid_t gid)
{
    const FileDescriptor link(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!link.valid() || ::fstat(link.get(), &status) != 0)
        return errno;
    // A link made by this process belongs to its effective user. EEXIST tells writeAlias that
    // something else now has the name, so it does not remove it.
    if (!S_ISLNK(status.st_mode) || status.st_uid != ::geteuid())
        return EEXIST;
    // The empty path with AT_EMPTY_PATH acts on the opened link itself; fchown does not take an
    // O_PATH descriptor.
    if (::fchownat(link.get(), "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    return 0;
}

}  // namespace

AliasOutcome writeAlias(const FileDescriptor& home, const AliasPath& alias, const std::string& target, uid_t uid,
                        gid_t gid)
{
    FileDescriptor walked;
    int folder = home.get();
    for (const std::string& name : alias.folders) {
        // The next folder is opened before the assignment closes the previous one, so the
        // descriptor it starts from is still valid. A link in a folder's place fails here with
        // ENOTDIR.
        walked = FileDescriptor(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
        if (!walked.valid())
            return outcome(AliasOutcome::Kind::NotMade, errno);
        folder = walked.get();
    }
    if (::symlinkat(target.c_str(), folder, alias.name.c_str()) != 0)
        return errno == EEXIST ? outcome(AliasOutcome::Kind::Exists) : outcome(AliasOutcome::Kind::NotMade, errno);
    if (const int error = giveLink(folder, alias.name, uid, gid)) {
        // An alias its user cannot own is taken back, so a later run can make it.
        if (error != EEXIST)
            ::unlinkat(folder, alias.name.c_str(), 0);
        return outcome(AliasOutcome::Kind::NotGiven, error);
    }
    return outcome(AliasOutcome::Kind::Made);
}
