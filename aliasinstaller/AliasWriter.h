#pragma once

#include "Accounts.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// The alias operand read as a path inside a home folder.
struct AliasPath {
    std::vector<std::string> folders;
    std::string name;

    // The operand as it is placed in a home: no empty or "." components.
    std::string relative() const;
};

// Nothing when the operand names no file or leaves the home folder ("..").
std::optional<AliasPath> aliasPathFromOperand(const std::string& operand);

// "<home>/<relative>", as messages show the alias file.
std::string aliasFileIn(const std::string& home, const AliasPath& alias);

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd);
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

struct Home {
    enum class State { Open, Missing, Failed };
    State state = State::Missing;
    FileDescriptor folder;
    int error = 0;
};

// A folder that does not exist, or that its account does not own (the "/" or
// "/nonexistent" of a service account), is no home to put an alias in.
Home openHome(const Account& account);

struct AliasOutcome {
    enum class Kind { Made, Exists, NotMade, NotGiven };
    Kind kind = Kind::NotMade;
    int error = 0;
};

// Makes the alias, a symbolic link to `target`, inside `home` and gives it to
// uid:gid. The folders on the way are opened without following links and the
// link is made only where nothing is, so whatever the home's owner planted
// there (a link, a dangling link) is never followed: nothing is made or given
// away outside the home.
AliasOutcome writeAlias(const FileDescriptor& home, const AliasPath& alias, const std::string& target, uid_t uid,
                        gid_t gid);
