/*
 * Runs a program as a child process with its stderr captured in a temporary file, and provides
 * helpers that act on processes and program files. Running does the reaping and records the exit
 * code, which WaitForExit polls for and the destructor relies on. The file lives as long as the
 * object, so Stderr can be read after the program has ended.
 */
#include "Program.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

Program::Program(const std::string& path, const std::string& display) {
    char name[] = "/tmp/relaytap-test-stderr-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot make a stderr file");
    stderrPath_ = name;
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The child dies with the thread that forked it, so a crashed test leaves no program
        // behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(fd, STDERR_FILENO);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        if (display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", display.c_str(), 1);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied from
        // the parent, and the caller sees exit code 127.
        _exit(127);
    }
    close(fd);
}

Program::~Program() {
    if (Running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unlink(stderrPath_.c_str());
}

bool Program::Running() {
    // Once reaped, the pid may belong to another process, so a recorded exit stops further waits
    // and keeps the destructor from killing a stranger.
    if (exit_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    if (WIFEXITED(status)) {
        exit_ = WEXITSTATUS(status);
    } else {
        // Shell convention: death by SIGKILL (9) is recorded as 137.
        exit_ = 128 + WTERMSIG(status);
        core_ = WCOREDUMP(status);
    }
    return false;
}

// Gives nullopt if the program is still running at the deadline. Running is tested first, so even
// a zero timeout checks once.
std::optional<int> Program::WaitForExit(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (Running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return exit_;
}

std::string Program::Stderr() const {
    std::ifstream in(stderrPath_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

long Program::Status(const char* field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line, key = std::string(field) + ":";
    // The key includes the colon and must start the line, so a longer field name cannot match.
    // stol skips the leading blanks and stops before a unit such as kB.
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

namespace {

// Field 4 of /proc/PID/stat, and the name in field 2.
std::optional<std::pair<pid_t, std::string>> ParentAndName(const std::filesystem::path& proc) {
    std::ifstream in(proc / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name may itself contain parentheses, so it ends at the last one. Adding 2 then skips
    // that parenthesis and the space before the state.
    std::size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    return std::pair{parent, text.substr(open + 1, close - open - 1)};
}

} // namespace

void KillXServer() {
    // The harness starts Xvfb under a process guard, a child of this process; Xvfb writes no
    // lock file to look in.
    pid_t self = getpid(), xvfb = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process can end between the listing and this read; its empty text then gives nullopt
        // and it is skipped.
        auto process = ParentAndName(entry.path());
        if (!process || process->second != "Xvfb") continue;
        // Checks the grandparent, so an Xvfb started by another test process is left alone.
        auto guard = ParentAndName("/proc/" + std::to_string(process->first));
        if (guard && guard->first == self) xvfb = static_cast<pid_t>(std::stol(name));
    }
    if (xvfb <= 0) throw std::runtime_error("no Xvfb started by this process");
    kill(xvfb, SIGKILL);
}

void CopyProgram(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::path module = from.parent_path() / "relaytap-text.so";
    if (!fs::exists(module))
        module = from.parent_path() / "../lib/relaytap/modules/relaytap-text.so";
    fs::path link = to.parent_path() / "relaytap-text.so";
    // create_symlink fails if the name exists, so an earlier link goes first; removing a missing
    // one is no error.
    fs::remove(link);
    // A relative target would be resolved from the link's own directory, hence the absolute path.
    fs::create_symlink(fs::absolute(module), link);
}
