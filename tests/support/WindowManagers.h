// The window managers the tests run under, one row each: how to start one, and how to tell it
// has started. Adding a window manager is adding a row to the table in WindowManagers.cpp.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace xharness {

// Every window manager redirects the root window's children once it runs; this says what else
// shows it has started.
enum class Readiness {
    // It announces itself as EWMH has it (_NET_SUPPORTING_WM_CHECK).
    Announced,
    // It knows no EWMH: redirecting is all it shows.
    Redirected,
};

struct WindowManagerRow {
    const char* name;
    // Its command line; "{home}" stands for the window manager's own HOME, a fresh directory so
    // that no user's settings change it.
    std::vector<std::string> command;
    // Files it reads at start, written into its HOME first: the path under HOME, then the
    // contents ("{home}" as above).
    std::vector<std::pair<std::string, std::string>> files = {};
    // Variables set in its environment: the name, then the value ("{home}" as above).
    std::vector<std::pair<std::string, std::string>> environment = {};
    Readiness readiness = Readiness::Announced;
    // It wants a session bus: it runs on a private one, which ends with it.
    bool sessionBus = false;
};

// Every row, in the table's order.
std::span<const WindowManagerRow> WindowManagerTable();
// The row named `name`, or null.
const WindowManagerRow* FindWindowManager(const std::string& name);

// `text` with each "{home}" replaced by `home`.
std::string WithHome(std::string text, const std::string& home);

} // namespace xharness
