/*
 * Forks and executes a program, then polls it with waitpid; the first successful reap fills exit_,
 * and from then on the pid is neither waited for nor signalled.
 */
#include "Program.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

Program::Program(const std::string& path, const std::string& display) {
    char name[] = "/tmp/relaytap-e2e-stderr-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot make a stderr file");
    stderrPath_ = name;
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(fd, STDERR_FILENO);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        if (display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", display.c_str(), 1);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit skips the exit handlers and stdio buffers inherited
        // from the parent.
        _exit(127);
    }
    close(fd);
}

Program::~Program() {
    // Running() reaps a child that has already ended, so SIGKILL cannot reach a reused pid.
    if (Running()) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    unlink(stderrPath_.c_str());
}

void Program::Reap(int status) {
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Program::Running() {
    if (exit_) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, so this never blocks.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        Reap(status);
        return false;
    }
    return true;
}

std::optional<int> Program::WaitForExit(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    // Running() comes first, so even a zero timeout polls once, and an exit during the last sleep
    // still counts.
    while (Running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return exit_;
}

std::string Program::Stderr() const {
    std::ifstream in(stderrPath_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
