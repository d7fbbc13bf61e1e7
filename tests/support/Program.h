// A built program as a child process on a given display (none when the name is empty): its pid
// (for /proc), its stderr, and how it ended. Also the X server's own end, for the tests of a
// program that loses it.
#pragma once

#include "XHarness.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

class Program {
public:
    Program(const std::string& path, const std::string& display);
    ~Program(); // kills it if it still runs
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit status once it has ended by itself, waiting up to `timeout`; 128 + the signal
    // if a signal ended it; nothing if it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    bool DumpedCore() const { return core_; }
    std::string Stderr() const;
    // A field of /proc/PID/status, such as "VmRSS" (kB); -1 when absent.
    long Status(const char* field) const;

private:
    pid_t pid_ = -1;
    std::optional<int> exit_;
    bool core_ = false;
    std::string stderrPath_;
};

// Kills the X server that this process started (an XServer's Xvfb) outright, as a crash would.
// Close this process's own connections to it first: Xlib ends a process whose server goes.
void KillXServer();

// Copies the program at `from` to `to`, with a link beside the copy to the text module the
// program loads (beside it, or where the package installs it): the copy starts as the program
// does.
void CopyProgram(const std::filesystem::path& from, const std::filesystem::path& to);
