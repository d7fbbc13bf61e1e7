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
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/personality.h>
#include <sys/wait.h>
#include <system_error>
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
            // The kind of Windows a new prefix is made as (win32: a 32-bit one); else Wine's own.
            if (*RELAYTAP_WINEARCH) setenv("WINEARCH", RELAYTAP_WINEARCH, 1);
            // Wine's loader must map the Windows shared data at a fixed low address; with the
            // address space laid out at random, a library now and then lies there first and Wine
            // stops at start ("failed to map the shared user data", about one start in 500 here).
            // Its children (the wineserver, the program) inherit the fixed layout.
            personality(ADDR_NO_RANDOMIZE);
            // fixme-all, not -all: -all would hide the fatal errors too. RELAYTAP_WINEDEBUG
            // sets other channels, to see what Wine did in a failing test (+event: X events).
            const char* channels = getenv("RELAYTAP_WINEDEBUG");
            setenv("WINEDEBUG", channels ? channels : "fixme-all", 1);
            // No offer to install .NET or a browser engine into the fresh prefix, and no menu
            // entries or file associations written for the Linux desktop into the home.
            setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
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

// Kills every process that runs in `prefix` (WINEPREFIX in its environment); how many it found.
inline int KillPrefixProcesses(const std::string& prefix) {
    const std::string entry = "WINEPREFIX=" + prefix;
    int found = 0;
    std::error_code error; // a process may go while the list is read
    for (std::filesystem::directory_iterator p("/proc", error), end; !error && p != end;
         p.increment(error)) {
        const std::string name = p->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(p->path() / "environ");
        std::string variable;
        while (std::getline(in, variable, '\0'))
            if (variable == entry) {
                kill(std::stoi(name), SIGKILL);
                ++found;
                break;
            }
    }
    return found;
}

// Ends everything of `prefix`: its wineserver with the processes attached to it, then any of
// the prefix's processes the server did not know yet. One still starting as the server goes
// (wineboot's services start drivers after wineboot has ended) would start a server of its own
// and run on after the tests.
inline void EndPrefix(const std::string& display, const std::filesystem::path& log,
                      const std::string& prefix = RELAYTAP_WINE_PREFIX) {
    WineProcess stop({RELAYTAP_WINESERVER, "-k"}, display, log, prefix);
    stop.WaitForExit(std::chrono::seconds(30));
    xharness::WaitUntil([&] { return KillPrefixProcesses(prefix) == 0; }, std::chrono::seconds(10));
}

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
