// The processes the harness starts (servers, window managers): run under the process guard
// (ProcessGuard.cpp), quiet, and dying with this process.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace xharness {

// How long a server may take to end on SIGTERM before it is killed.
inline constexpr std::chrono::milliseconds kServerGrace = std::chrono::seconds(5);

// In a forked child: it dies with us, and keeps quiet (standard streams on /dev/null).
void PrepareChild();
// In a forked child: runs the command, or ends the child with status 127.
[[noreturn]] void ExecOrDie(const std::vector<std::string>& args);

// The command run under a process guard, which ends the command and everything it starts,
// however deep, when told to, when the command ends, or when this process dies: window managers
// start buses, and buses start daemons that leave any process group and outlive a parent-death
// signal. The guard gives the tree `grace` to end on SIGTERM.
std::vector<std::string> Guarded(std::vector<std::string> command, std::chrono::milliseconds grace);

// Stops a guard started with that grace: it ends its tree in that time. Sets `pid` to -1.
void StopProcess(pid_t& pid, std::chrono::milliseconds grace);

} // namespace xharness
