// A Wine command (a program, the launcher, wineboot, reg) as a process of its own group in a
// given prefix, with its output in a log file; killed with everything it started if it is still
// running at the end.
#pragma once

#include "ChildProcess.h"
#include "XHarness.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace winetest {

class WineProcess {
public:
    WineProcess(const std::vector<std::string>& args, const std::string& display,
                const std::filesystem::path& log,
                const std::string& prefix = RELAYTAP_WINE_PREFIX) {
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            setpgid(0, 0);
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("WINEPREFIX", prefix.c_str(), 1);
            // fixme-all, not -all: -all would hide the fatal errors too.
            setenv("WINEDEBUG", "fixme-all", 1);
            // No offer to install .NET or a browser engine into the fresh prefix.
            setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
            xharness::ExecOrDie(args);
        }
        setpgid(pid_, pid_);
    }

    ~WineProcess() {
        if (Running()) {
            kill(-pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

    WineProcess(const WineProcess&) = delete;
    WineProcess& operator=(const WineProcess&) = delete;

    bool Running() {
        if (exit_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        return true;
    }

    // The exit status once it has ended, waiting up to `timeout`; nothing if it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
        xharness::WaitUntil([&] { return !Running(); }, timeout);
        return exit_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exit_;
};

// Makes a fresh prefix (wineboot) and puts Wine's own fonts in it, so that the system font and
// "MS Sans Serif" are there to find. False when wineboot fails or takes longer than `limit`.
inline bool BootPrefix(const std::string& display, const std::filesystem::path& log,
                       std::chrono::seconds limit) {
    WineProcess boot({RELAYTAP_WINE, "wineboot", "-i"}, display, log);
    if (boot.WaitForExit(limit) != 0) return false;
    std::filesystem::path fonts =
        std::filesystem::path(RELAYTAP_WINE_PREFIX) / "drive_c/windows/Fonts";
    std::filesystem::create_directories(fonts);
    for (const auto& f : std::filesystem::directory_iterator(RELAYTAP_WINE_FONTS))
        if (f.is_regular_file())
            std::filesystem::copy_file(f.path(), fonts / f.path().filename(),
                                       std::filesystem::copy_options::skip_existing);
    return true;
}

} // namespace winetest
