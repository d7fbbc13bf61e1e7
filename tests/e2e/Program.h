// The built program as a separate process: started on a given display, watched, and stopped.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

class Program {
public:
    // Starts `path` with DISPLAY set to `display` (unset when empty); stderr goes to a file.
    Program(const std::string& path, const std::string& display);
    ~Program(); // kills it if it still runs
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Running();
    // The exit status once it has exited by itself, waiting up to `timeout`; -1 for a signal,
    // nothing if it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    std::string Stderr() const;

private:
    void Reap(int status);
    pid_t pid_ = -1;
    std::optional<int> exit_;
    std::string stderrPath_;
};
