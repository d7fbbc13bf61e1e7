/*
 * Starts one of the table's window managers in a child process and holds the caller until it can
 * be used. The constructor keeps a fixed order: look up the row, make a fresh HOME, write the
 * row's files there, fork and run the command, then wait for the root to be redirected and after
 * that for a window of ours to be mapped. When one of the later steps fails, Stop ends the child
 * and deletes the HOME before the error goes out.
 */
#include "WindowManagerProcess.h"

#include "ChildProcess.h"
#include "EwmhCheck.h"
#include "HarnessError.h"
#include "Wait.h"
#include "WindowManagers.h"

#include <X11/Xutil.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

namespace xharness {

namespace {

// Some window managers (fluxbox) linger seconds on SIGTERM; nothing of theirs needs saving.
constexpr std::chrono::milliseconds kWindowManagerGrace = 300ms;

// The kwin row, for one, gives dbus-run-session -- kwin_x11 --replace: the bus runner goes first
// and runs the rest as its own command.
std::vector<std::string> CommandLine(const WindowManagerRow& row, const std::string& home) {
    std::vector<std::string> command;
    if (row.sessionBus) command = {"dbus-run-session", "--"};
    for (const std::string& arg : row.command)
        command.push_back(WithHome(arg, home));
    return command;
}

void WriteFiles(const WindowManagerRow& row, const std::string& home) {
    for (const auto& [name, contents] : row.files) {
        std::filesystem::path path = std::filesystem::path(home) / name;
        // A name may hold directories, as .config/kwinrc does, and ofstream creates none.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path);
        out << WithHome(contents, home);
        // A file that did not open fails the write as well, so one check covers both.
        if (!out) Fail(std::string(row.name) + ": cannot write " + path.string());
    }
}

// Whether the root window's children are redirected: some window manager has taken them.
bool RootRedirected(Display* d) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, DefaultRootWindow(d), &a) &&
           (a.all_event_masks & SubstructureRedirectMask);
}

// Some drop what was asked of them while they start: they are ready once they have managed
// (mapped) a window of ours.
bool ManagesAWindow(Display* d) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    // Placed by us: twm lets the user place a window that asks for no position.
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    XSetWMNormalHints(d, w, &hints);
    auto deadline = std::chrono::steady_clock::now() + 30s;
    bool mapped = false;
    while (!mapped && std::chrono::steady_clock::now() < deadline) {
        // A request it dropped is asked again.
        XUnmapWindow(d, w);
        // Mapping a window that is already mapped does nothing, hence the unmap before it: each
        // round of up to 250 ms makes a new request.
        XMapWindow(d, w);
        XFlush(d);
        mapped = WaitUntil(
            [&] {
                XWindowAttributes a;
                return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
            },
            250ms);
    }
    XDestroyWindow(d, w);
    XSync(d, False);
    return mapped;
}

} // namespace

WindowManagerProcess::WindowManagerProcess(const std::string& name, const std::string& display,
                                           Display* connection)
    : name_(name) {
    const WindowManagerRow* row = FindWindowManager(name);
    if (!row) {
        std::string known;
        for (const WindowManagerRow& r : WindowManagerTable())
            known += (known.empty() ? "" : ", ") + std::string(r.name);
        Fail("unknown window manager \"" + name + "\" (known: " + known + ")");
    }
    char home[] = "/tmp/relaytap-wm-XXXXXX";
    if (!mkdtemp(home)) Fail("mkdtemp failed");
    home_ = home;
    try {
        WriteFiles(*row, home_);
    } catch (...) {
        // A constructor that throws never has its destructor run, so the HOME has to be removed
        // here.
        Stop();
        throw;
    }
    std::vector<std::string> command = Guarded(CommandLine(*row, home_), kWindowManagerGrace);
    std::string log = home_ + "/wm.log";
    pid_ = fork();
    if (pid_ < 0) {
        Stop();
        Fail("fork failed");
    }
    if (pid_ == 0) {
        PrepareChild();
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", home_.c_str(), 1);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Set last, so that a row's own value wins over the DISPLAY and HOME above.
        for (const auto& [variable, value] : row->environment)
            setenv(variable.c_str(), WithHome(value, home_).c_str(), 1);
        ExecOrDie(command);
    }
    Display* d = connection;
    bool ready = WaitUntil(
        [&] {
            return RootRedirected(d) &&
                   (row->readiness == Readiness::Redirected || EwmhWindowManagerRuns(d));
        },
        30s);
    if (!ready || !ManagesAWindow(d)) {
        // Read before Stop, which deletes the log along with the HOME.
        std::string said = Log(20);
        Stop();
        Fail(name + " did not start" + (said.empty() ? "" : "; it wrote:\n" + said));
    }
}

WindowManagerProcess::~WindowManagerProcess() {
    Stop();
}

// Holds no more than `lines` lines at a time: with 2 and a log of a, b, c, the a is dropped as c
// comes in. A log that cannot be opened gives an empty string.
std::string WindowManagerProcess::Log(int lines) const {
    std::ifstream in(home_ + "/wm.log");
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
        last.push_back(line);
        if (static_cast<int>(last.size()) > lines) last.pop_front();
    }
    std::string text;
    for (const std::string& line : last)
        text += "  " + line + "\n";
    return text;
}

// Run by the destructor and by the constructor's failure paths, some of which come before there is
// a child. An empty home_ means the directory has been dealt with already.
void WindowManagerProcess::Stop() {
    StopProcess(pid_, kWindowManagerGrace);
    if (home_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
    home_.clear();
}

} // namespace xharness
