// Waiting on the screen: every wait of the harness polls, and lets a test's own work run between
// the polls.
#pragma once

#include <chrono>
#include <functional>

namespace xharness {

using namespace std::chrono_literals;

// Polls `condition` until it holds or `timeout` passes; `pump` runs between polls (for a test
// whose program shares its thread), and so does the thread's watcher. True when the condition held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s,
               const std::function<void()>& pump = {});
// Runs `watcher` between the polls of every wait on this thread from now on (empty: none), so
// that what it records while a test waits carries the moment it happened.
void WatchWhileWaiting(std::function<void()> watcher);

} // namespace xharness
