// process_guard PARENT GRACE_MS COMMAND [ARG...]
//
// Runs COMMAND and ends everything it starts, however deep, when any of these happens: COMMAND
// ends, the guard is told to stop (SIGTERM, SIGINT, SIGHUP), or process PARENT (the test that
// started the guard) dies, also by SIGKILL. Ending is SIGTERM to every process of the tree, then
// SIGKILL to whatever is left after GRACE_MS. Exits with COMMAND's status (128 + signal if a
// signal ended it).
//
// Why a process of its own: daemons leave their parent's process group and session (dbus-daemon
// forks and calls setsid; a bus starts the accessibility launcher, which starts a bus and a
// registry of its own), and PR_SET_PDEATHSIG reaches only a direct child. The guard is a child
// subreaper, so every process of the tree whose parent ends comes back to it as its own child:
// it can always find the whole tree by looking at its children, and the tree cannot outlive it.
// A test that dies cannot clean up after itself, so the guard watches the test (a pidfd) instead
// of relying on being told.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

pid_t command = -1;
int commandStatus = -1; // as waitpid gives it; -1 while it runs

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "process_guard: %s: %s\n", what, std::strerror(errno));
    std::exit(125);
}

long long NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Reaps every child that has ended, noting COMMAND's status.
void Reap() {
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
        if (pid == command) commandStatus = status;
}

// This process's children, read from /proc (the children file needs a kernel option).
std::vector<pid_t> Children() {
    std::vector<pid_t> out;
    pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE* f = std::fopen(path, "re");
        if (!f) continue;
        char text[1024];
        size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[n] = '\0';
        // The name in parentheses may hold anything, spaces and ')' included.
        const char* close = std::strrchr(text, ')');
        char state = 0;
        long parent = 0;
        if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            out.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return out;
}

// Ends the whole tree: SIGTERM once to each process as it comes back to us, SIGKILL to all after
// the grace period. Returns when no child is left.
void EndTree(int signals, long long graceMs) {
    std::set<pid_t> told;
    long long deadline = NowMs() + graceMs;
    for (;;) {
        Reap();
        std::vector<pid_t> children = Children();
        siginfo_t any{};
        if (children.empty() && waitid(P_ALL, 0, &any, WEXITED | WNOHANG | WNOWAIT) < 0 &&
            errno == ECHILD)
            return;
        bool late = NowMs() >= deadline;
        for (pid_t pid : children) {
            if (late)
                kill(pid, SIGKILL);
            else if (told.insert(pid).second)
                kill(pid, SIGTERM);
        }
        pollfd p{signals, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            signalfd_siginfo info;
            while (read(signals, &info, sizeof info) == sizeof info) {
            }
        }
    }
}

int ExitCode() {
    if (commandStatus < 0) return 128 + SIGTERM;
    if (WIFEXITED(commandStatus)) return WEXITSTATUS(commandStatus);
    return 128 + WTERMSIG(commandStatus);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: process_guard PARENT GRACE_MS COMMAND [ARG...]\n");
        return 125;
    }
    pid_t parent = static_cast<pid_t>(std::atol(argv[1]));
    long long graceMs = std::atoll(argv[2]);

    // Whoever started us may have asked for us to be killed with it: then nothing would be left to
    // end the tree. We watch the parent ourselves instead.
    prctl(PR_SET_PDEATHSIG, 0);
    // Out of the test's process group: a signal to that group must not kill the guard before
    // the tree.
    setpgid(0, 0);
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) Die("PR_SET_CHILD_SUBREAPER");

    int watch = static_cast<int>(syscall(SYS_pidfd_open, parent, 0));
    if (watch < 0) Die("pidfd_open");
    // Gone already (our parent is someone else now): start nothing.
    if (getppid() != parent) return 125;

    sigset_t handled, original;
    sigemptyset(&handled);
    for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&handled, s);
    sigprocmask(SIG_BLOCK, &handled, &original);
    int signals = signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals < 0) Die("signalfd");

    command = fork();
    if (command < 0) Die("fork");
    if (command == 0) {
        sigprocmask(SIG_SETMASK, &original, nullptr);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        execvp(argv[3], argv + 3);
        std::fprintf(stderr, "process_guard: cannot run %s: %s\n", argv[3], std::strerror(errno));
        _exit(127);
    }

    for (;;) {
        pollfd p[2] = {{signals, POLLIN, 0}, {watch, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break; // cannot watch any more: end the tree rather than leave it
        }
        if (p[1].revents) break; // the test is gone
        bool stop = false;
        signalfd_siginfo info;
        while (read(signals, &info, sizeof info) == sizeof info)
            if (info.ssi_signo != SIGCHLD) stop = true;
        Reap();
        if (stop || commandStatus >= 0) break;
    }
    EndTree(signals, graceMs);
    return ExitCode();
}
