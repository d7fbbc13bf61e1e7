/*
 * Polls a condition on the calling thread, running the caller's pump and the thread's own watcher,
 * then sleeping 5 ms, between one check and the next.
 */
#include "Wait.h"

#include <thread>

namespace xharness {

namespace {
thread_local std::function<void()> watcherOfThisThread;
} // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               const std::function<void()>& pump) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        // Tested after the condition, so even a zero timeout checks it once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (pump) pump();
        if (watcherOfThisThread) watcherOfThisThread();
        std::this_thread::sleep_for(5ms);
    }
}

void WatchWhileWaiting(std::function<void()> watcher) {
    watcherOfThisThread = std::move(watcher);
}

} // namespace xharness
