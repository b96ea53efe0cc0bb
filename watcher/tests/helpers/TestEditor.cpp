// A stand-in for a document's application, without Qt so that many can run at
// once. It takes its mode and the document's path as arguments and one command
// a line; it answers each with a line.
//   hold:     keeps a descriptor of the document; "save" writes through it,
//             "save-rename" writes beside it and renames over it (the old
//             descriptor kept); "open <path>" holds another document as well;
//             "blink" lets the document go for 0.2 s and takes it again;
//             "close" releases them all and keeps running.
//   rename:   keeps nothing open; "save" writes beside the document and renames
//             over it; "open <path>" answers and holds nothing of it either, but
//             makes it the document that later saves write, as a running
//             instance shows the document handed to it; "close-tab" lets that
//             document go and keeps running, answering "closed"; "close" ends
//             the program.
//   slow:     as "rename", but a save keeps "<name>.saving" open for 1.5 s
//             while it writes, as a large document's save does; the n-th
//             save writes n after the content and answers "saved <n>".
//   inplace:  keeps nothing open between saves; a save opens the document
//             itself, writes it in place in pieces over 1.5 s and closes it
//             (it never makes the file anew: a save after the document went
//             fails); the n-th save writes n after the content and answers
//             "saved <n>"; "close" ends the program.
//   pausing:<ms>: as "inplace", but a save writes the first half of the
//             document, pauses <ms> with the descriptor kept and writes the
//             rest, as a large document's save on a slow disk does.
//   lingering:<ms>: as "inplace", but a save writes the whole document at
//             once and keeps its descriptor <ms> longer before closing it.
//   reading:<ms>: at its start reads the document slowly, its descriptor
//             kept <ms>, before it answers "ready"; then as "rename", each
//             save answering "saved <n>".
//   quick:    without commands: adds a line to the document (or, where the
//             control folder holds "save.bytes", takes those bytes), saves it
//             by rename and ends, all within a second of its start.
//   glance:   without commands: reads the document and ends at once, leaving
//             it as it was.
//   lockfile: as LibreOffice, writes ".~lock.<name>#" beside the document and
//             keeps nothing open; "save" renames over it; "close" removes the
//             lock and keeps running.
//   launcher: hands the document to the running editor of the control folder
//             (a line "open <path>" into its channel) and ends at once;
//             launcher:<ms> ends only once the document changed, or <ms> after
//             the hand-over, as a launcher that waits for the instance's answer.
//   edit:     a user's whole session on its own, without commands: writes the
//             lock file as "lockfile" does, a moment later adds a line to the
//             document and saves it by rename, then removes the lock and ends;
//             it answers "saved" and "closed" as it goes.
// "save <file>" saves the bytes of that file as the mode's "save" does, and
// answers as it does.
// Commands come on standard input and answers go to standard output, unless
// CORVANE_TEST_EDITOR_CONTROL names a folder, as for an editor that the
// desktop starts: then the editor appends "<pid> <mode> <path>" to
// "<folder>/starts.log", reads its commands from the channel
// "<folder>/<name>.in" (name: CORVANE_TEST_EDITOR_NAME, else the pid) and
// appends its answers to "<folder>/<name>.out". End of input ends the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Longer than any test document, so every save changes the size.
const std::string kContent = "saved by the test editor\n";

bool writeAll(int descriptor, const std::string& bytes)
{
    return ::write(descriptor, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

bool saveByRename(const std::string& path, const std::string& content = kContent,
                  std::chrono::milliseconds writing = std::chrono::milliseconds(0))
{
    const std::string beside = path + ".saving";
    const int descriptor = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const bool written = writeAll(descriptor, content);
    std::this_thread::sleep_for(writing);
    ::close(descriptor);
    return written && std::rename(beside.c_str(), path.c_str()) == 0;
}

// How a save in place spreads its writes: that many equal pieces, each followed by its pause.
struct Writing {
    std::vector<std::chrono::milliseconds> pauses;
};
const Writing kInPieces{std::vector<std::chrono::milliseconds>(6, std::chrono::milliseconds(250))};

bool saveInPlace(const std::string& path, const std::string& content, const Writing& writing = kInPieces)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const std::size_t pieces = writing.pauses.size();
    bool written = true;
    for (std::size_t piece = 0; piece < pieces && written; ++piece) {
        const std::string::size_type from = content.size() * piece / pieces;
        written = writeAll(descriptor, content.substr(from, content.size() * (piece + 1) / pieces - from));
        std::this_thread::sleep_for(writing.pauses[piece]);
    }
    return ::close(descriptor) == 0 && written;
}

// Reads the document in pieces over `reading`, as an editor loading a large one.
bool readSlowly(const std::string& path, std::chrono::milliseconds reading)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    constexpr int kPieces = 10;
    char buffer[64];
    for (int piece = 0; piece < kPieces; ++piece) {
        if (::read(descriptor, buffer, sizeof buffer) < 0)
            break;
        std::this_thread::sleep_for(reading / kPieces);
    }
    return ::close(descriptor) == 0;
}

std::string lockFileOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + ".~lock." + name + "#";
}

bool writeLockFile(const std::string& path)
{
    const char* user = std::getenv("USER");
    const std::string who = user ? user : "editor";
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::ofstream lock(lockFileOf(path), std::ios::trunc);
    lock << "," << who << "," << host << "," << "01.01.2026 10:00" << "," << who << ";";
    return bool(lock);
}

std::optional<std::string> readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return file ? std::optional(bytes.str()) : std::nullopt;
}

// Long enough for a watcher that polls twice a second to see the document
// open, and, with the time after the save, longer than a launcher lives.
constexpr std::chrono::seconds kReadingTime(3);

template <typename Answer>
int editAndQuit(const std::string& path, const Answer& answer)
{
    std::this_thread::sleep_for(kReadingTime);
    const std::optional<std::string> bytes = readAll(path);
    if (!bytes || !saveByRename(path, *bytes + kContent)) {
        answer("failed");
        return 1;
    }
    answer("saved");
    std::this_thread::sleep_for(kReadingTime);
    std::remove(lockFileOf(path).c_str());
    answer("closed");
    return 0;
}

// A save through the descriptor the editor keeps: the document's bytes replaced.
std::string writeThrough(int descriptor, const std::string& content)
{
    const bool written = ::ftruncate(descriptor, 0) == 0 &&
                         ::pwrite(descriptor, content.data(), content.size(), 0) == ssize_t(content.size());
    return written ? "saved" : "failed";
}

// A line added through each descriptor kept, at where it stands.
bool appendThrough(const std::vector<int>& held)
{
    bool written = true;
    for (const int descriptor : held)
        written = descriptor >= 0 && writeAll(descriptor, kContent) && written;
    return written;
}

int saveAndQuit(const std::string& path, const std::string& folder)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::optional<std::string> given = folder.empty() ? std::nullopt : readAll(folder + "/save.bytes");
    const std::optional<std::string> bytes = readAll(path);
    return bytes && saveByRename(path, given.value_or(*bytes + kContent)) ? 0 : 1;
}

// The mode's name and the time after its colon, as in "pausing:1500".
struct Mode {
    std::string name;
    std::chrono::milliseconds time{0};
};
Mode parsed(const std::string& mode)
{
    const std::string::size_type colon = mode.find(':');
    if (colon == std::string::npos)
        return {mode};
    return {mode.substr(0, colon), std::chrono::milliseconds(std::atoi(mode.c_str() + colon + 1))};
}

// Where the commands come from and the answers go.
struct Channel {
    std::unique_ptr<std::istream> ownInput;
    std::unique_ptr<std::ostream> ownOutput;
    std::istream* input = &std::cin;
    std::ostream* output = &std::cout;
};

std::string controlFolder()
{
    const char* folder = std::getenv("CORVANE_TEST_EDITOR_CONTROL");
    return folder ? folder : std::string();
}

bool openControlChannel(Channel& channel, const std::string& folder, const std::string& mode, const std::string& path)
{
    const char* named = std::getenv("CORVANE_TEST_EDITOR_NAME");
    const std::string name = named ? named : std::to_string(::getpid());
    const std::string in = folder + "/" + name + ".in";
    ::mkfifo(in.c_str(), 0600);
    // Kept open for reading and writing, so the channel never reaches its end
    // when a writer comes and goes.
    const int descriptor = ::open(in.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    channel.ownInput = std::make_unique<std::ifstream>("/proc/self/fd/" + std::to_string(descriptor));
    channel.ownOutput = std::make_unique<std::ofstream>(folder + "/" + name + ".out", std::ios::app);
    channel.input = channel.ownInput.get();
    channel.output = channel.ownOutput.get();
    std::ofstream(folder + "/starts.log", std::ios::app) << ::getpid() << " " << mode << " " << path << std::endl;
    return bool(*channel.input);
}

// The file at the path and the state of its content, as a save by rename or in place changes it.
std::optional<std::string> stateOf(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    std::ostringstream state;
    state << status.st_ino << ' ' << status.st_size << ' ' << status.st_mtim.tv_sec << '.' << status.st_mtim.tv_nsec
          << ' ' << status.st_ctim.tv_sec << '.' << status.st_ctim.tv_nsec;
    return state.str();
}

int handOver(const std::string& folder, const std::string& path, std::chrono::milliseconds life)
{
    std::ofstream(folder + "/starts.log", std::ios::app) << ::getpid() << " launcher " << path << std::endl;
    const std::optional<std::string> before = stateOf(path);
    const int descriptor = ::open((folder + "/instance.in").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return 1;
    const bool written = writeAll(descriptor, "open " + path + "\n");
    ::close(descriptor);
    for (const auto end = std::chrono::steady_clock::now() + life;
         std::chrono::steady_clock::now() < end && stateOf(path) == before;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const Mode parsedMode = parsed(argv[1]);
    const std::string& mode = parsedMode.name;
    const std::string path = argv[2];
    const std::string folder = controlFolder();
    if (mode == "launcher")
        return folder.empty() ? 2 : handOver(folder, path, parsedMode.time);
    if (mode == "quick" || mode == "glance") {
        if (!folder.empty())
            std::ofstream(folder + "/starts.log", std::ios::app) << ::getpid() << " " << mode << " " << path << std::endl;
        return mode == "quick" ? saveAndQuit(path, folder) : readAll(path) ? 0 : 1;
    }
    // Modes whose save writes the document in place, and how.
    const bool inPlace = mode == "inplace" || mode == "pausing" || mode == "lingering";
    const Writing writing = mode == "pausing"     ? Writing{{parsedMode.time, std::chrono::milliseconds(0)}}
                            : mode == "lingering" ? Writing{{parsedMode.time}}
                                                  : kInPieces;
    const bool byRename = mode == "rename" || mode == "reading";
    std::vector<int> held;
    if (mode == "hold") {
        held.push_back(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (held.back() < 0)
            return 1;
    } else if (mode == "lockfile" || mode == "edit") {
        if (!writeLockFile(path))
            return 1;
    } else if (mode == "reading") {
        if (!readSlowly(path, parsedMode.time))
            return 1;
    } else if (!byRename && mode != "slow" && !inPlace) {
        return 2;
    }
    Channel channel;
    if (!folder.empty() && !openControlChannel(channel, folder, mode, path))
        return 1;
    const auto answer = [&channel](const std::string& line) { *channel.output << line << std::endl; };
    answer("ready");
    if (mode == "edit")
        return editAndQuit(path, answer);
    int saves = 0;
    // The document that saves write: the one a running instance was handed last.
    std::string current = path;
    for (std::string command; std::getline(*channel.input, command);) {
        if (command.rfind("open ", 0) == 0 && mode == "hold") {
            held.push_back(::open(command.substr(5).c_str(), O_RDWR | O_CLOEXEC));
            answer(held.back() >= 0 ? "opened" : "failed");
        } else if (command.rfind("open ", 0) == 0 && byRename) {
            if (mode == "rename")
                current = command.substr(5);
            answer("opened");
        } else if (command == "close-tab" && mode == "rename") {
            current = path;
            answer("closed");
        } else if (command == "blink" && mode == "hold" && !held.empty()) {
            ::close(held.front());
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            held.front() = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            answer(held.front() >= 0 ? "blinked" : "failed");
        } else if (command == "save-rename") {
            answer(saveByRename(path) ? "saved" : "failed");
        } else if (command == "save" || command.rfind("save ", 0) == 0) {
            // "save <file>" saves the bytes of that file in the mode's way.
            const std::optional<std::string> given =
                command == "save" ? std::nullopt : readAll(command.substr(5));
            if (command != "save" && !given) {
                answer("failed");
            } else if (!held.empty()) {
                answer(given ? writeThrough(held.front(), *given) : appendThrough(held) ? "saved" : "failed");
            } else if (mode == "rename" || mode == "lockfile") {
                answer(saveByRename(current, given.value_or(kContent)) ? "saved" : "failed");
            } else {
                const std::string save = std::to_string(++saves);
                const std::string content = given.value_or(kContent + save + "\n");
                const bool saved = mode == "slow"  ? saveByRename(path, content, std::chrono::milliseconds(1500))
                                   : inPlace       ? saveInPlace(path, content, writing)
                                                   : saveByRename(path, content);
                answer(saved ? "saved " + save : "failed");
            }
        } else if (command == "close" && (byRename || mode == "slow" || inPlace)) {
            return 0;
        } else if (command == "close") {
            for (const int descriptor : held)
                ::close(descriptor);
            held.clear();
            if (mode == "lockfile")
                std::remove(lockFileOf(path).c_str());
            answer("closed");
        }
    }
    return 0;
}
