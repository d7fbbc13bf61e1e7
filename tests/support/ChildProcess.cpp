/*
 * Starts and stops helper processes: Guarded builds the command line, the forked child runs
 * PrepareChild then ExecOrDie, and StopProcess ends and reaps it.
 */
#include "ChildProcess.h"

#include "Wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xharness {

void PrepareChild() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // If a standard stream was closed, open may itself return 0 to 2, which must stay open.
        if (null > 2) close(null);
    }
}

void ExecOrDie(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Skips the exit handlers and stdio buffers inherited from the parent.
    _exit(127);
}

std::vector<std::string> Guarded(std::vector<std::string> command,
                                 std::chrono::milliseconds grace) {
    // Call before forking: getpid() must name the process whose death the guard watches for.
    command.insert(command.begin(), {RELAYTAP_PROCESS_GUARD, std::to_string(getpid()),
                                     std::to_string(grace.count())});
    return command;
}

void StopProcess(pid_t& pid, std::chrono::milliseconds grace) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // The guard needs longer than its tree: a 5 s grace waits up to 15 s before SIGKILL.
    if (!WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, grace + 10s)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

} // namespace xharness
