#pragma once

#include <array>
#include <string_view>

// The suite's programs in one table: bundle identifier, installed executable
// and the title the suite shows. Header-only, so that the framework's program
// lookup and the programs that link no framework (the privileged helper) name
// the programs from the same place.
namespace SuitePrograms {

struct Program {
    const char* bundleIdentifier;
    const char* executable;
    // The title the suite shows for it, where it has one.
    const char* title;
};

// Where the executables lie, below the system root.
inline constexpr std::string_view kProgramFolder = "/opt/corvane/bin";
// The suite's own folder below the system root: the programs and their libraries.
inline constexpr std::string_view kSuiteFolder = "/opt/corvane";

inline constexpr std::array<Program, 6> kPrograms{{
    {"com.corvane.vellagent", "corvane-agent", "Corvane Agent"},
    {"com.corvane.useractionwatcher", "corvane-watcher", "Corvane Watcher"},
    {"com.corvane.vellmac2", "corvane-integration", "Corvane Application Integration"},
    {"com.corvane.Corvane-Vell-2", "corvane-vell", "Corvane Vell"},
    {"com.corvane.Uninstaller", "corvane-uninstall", "Corvane Uninstall"},
    {"com.corvane.UninstallerHelper", "corvane-uninstall-helper", ""},
}};

// The program a title names, matched exactly; none for any other text.
constexpr const Program* forTitle(std::string_view title)
{
    for (const Program& program : kPrograms) {
        if (*program.title && title == program.title)
            return &program;
    }
    return nullptr;
}

// The program of a bundle identifier, matched exactly; none for any other text.
constexpr const Program* forBundleIdentifier(std::string_view identifier)
{
    for (const Program& program : kPrograms) {
        if (identifier == program.bundleIdentifier)
            return &program;
    }
    return nullptr;
}

}  // namespace SuitePrograms
