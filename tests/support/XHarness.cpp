/*
 * Starts private X servers (Xvfb, or Weston with XWayland), optionally with a window manager, and
 * drives and inspects them over Xlib as a user at the screen would. The child servers and window
 * managers are forked under a process guard and ended through StopProcess, while constructors
 * return only once the child has shown it is ready. XClient then works on a connection of its own:
 * it finds windows, reads their properties, sends XTEST input and reads pixels. The waiting goes
 * through WaitUntil, which polls a condition and runs the pump and this thread's watcher between
 * looks. X errors on connections registered with ExpectErrorsOn are swallowed by one process-wide
 * handler, so a failed call shows as an empty or zero result.
 */
#include "XHarness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace xharness {

// Size first, then position, as X geometry strings have it: 800 by 600 at (10, 20) gives
// "800x600+10+20", and an x of -5 gives "+-5".
std::string ToString(const Rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
           "+" + std::to_string(r.y);
}

namespace {

// Windows come and go under our feet (a box closing while we look at it): errors on our own
// connections are expected and ignored; anyone else's go to the handler that was there.
std::mutex errorMutex;
// Connections whose errors are swallowed, guarded by errorMutex. The pointers serve as keys only
// and are not followed.
std::set<Display*> ourDisplays;
XErrorHandler previousHandler = nullptr;

int OnXError(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(errorMutex);
        if (ourDisplays.count(display)) return 0;
    }
    // Called with the lock released, so a handler that comes back into this code cannot deadlock
    // on errorMutex.
    return previousHandler ? previousHandler(display, event) : 0;
}

// A program in this process may have put its own handler in since: put ours in front again.
void EnsureErrorHandler() {
    // Setting is the only way to learn which handler is in force. When ours was already in front,
    // previousHandler must stay as it is: storing OnXError there would make it call itself without
    // end for a foreign connection.
    XErrorHandler previous = XSetErrorHandler(&OnXError);
    if (previous != &OnXError) {
        std::lock_guard lock(errorMutex);
        previousHandler = previous;
    }
}

void Fail(const std::string& message) {
    throw std::runtime_error("xharness: " + message);
}

// Runs in a forked child and never returns. The argv entries point into `args`, which must
// therefore live until the exec. _exit skips the exit handlers and stream buffers copied from the
// parent, and 127 is the shell's status for a command that could not be run.
[[noreturn]] void ExecOrDie(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// The child dies with us, and keeps quiet.
void PrepareChild() {
    // The setting survives the exec but is not inherited by further forks, so it covers only this
    // direct child.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // If one of descriptors 0 to 2 was closed, open may have returned that very number, and
        // closing it would undo the redirection.
        if (null > 2) close(null);
    }
}

// What the tests start runs under a process guard (ProcessGuard.cpp), which ends the command
// and everything it starts, however deep, when told to, when the command ends, or when this
// process dies: window managers start buses, and buses start daemons that leave any process
// group and outlive a parent-death signal.
std::vector<std::string> Guarded(std::vector<std::string> command,
                                 std::chrono::milliseconds grace) {
    // Must be called before the fork, so that getpid names the test process and not the child.
    // {"Xvfb", ...} with a grace of 5 s becomes {guard, our pid, "5000", "Xvfb", ...}.
    command.insert(command.begin(), {RELAYTAP_PROCESS_GUARD, std::to_string(getpid()),
                                     std::to_string(grace.count())});
    return command;
}

// Stops a guard started with that grace: it ends its tree in that time.
void StopProcess(pid_t& pid, std::chrono::milliseconds grace) {
    // Covers a process never started or already stopped. It also keeps kill from getting 0 or -1,
    // which would signal our whole process group or everything we may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // waitpid both detects the end and reaps the child. The guard gets ten seconds beyond its own
    // grace, 10.3 s for a window manager, because killing it takes away the one process that ends
    // the tree below it.
    if (!WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, grace + 10s)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// Some window managers (fluxbox) linger seconds on SIGTERM; nothing of theirs needs saving.
constexpr std::chrono::milliseconds kWindowManagerGrace = 300ms;
// For Xvfb and Weston alike; with the margin in StopProcess, SIGKILL comes after 15 s at the
// earliest.
constexpr std::chrono::milliseconds kServerGrace = 5s;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return WaitUntil(condition, timeout);
}

// Reads a property that holds a single window id. A missing property, another type or an empty
// value gives nothing. Xlib hands out format 32 items as longs, 8 bytes each on a 64-bit machine,
// hence the cast to unsigned long rather than to a 32-bit type.
std::optional<unsigned long> WindowProperty(Display* d, Window w, const char* name) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

// EWMH has the root name a small window of the manager's, and that window name itself. If the root
// says 0x400001, then 0x400001 must say 0x400001 too. This tells a running manager from a property
// left on the root by one that has gone, whose window no longer exists.
bool WindowManagerReady(Display* d) {
    Window root = DefaultRootWindow(d);
    auto child = WindowProperty(d, root, "_NET_SUPPORTING_WM_CHECK");
    return child && WindowProperty(d, *child, "_NET_SUPPORTING_WM_CHECK") == child;
}

} // namespace

// ---- XServer ----

XServer::XServer(const ServerOptions& options) {
    XInitThreads(); // a test may drive the screen from a second thread
    int fds[2];
    if (pipe(fds) != 0) Fail("pipe failed");
    // With -displayfd the server picks a free display number itself and writes it to descriptor 3,
    // so servers running side by side do not compete for a number.
    std::vector<std::string> xvfb =
        Guarded({"Xvfb", "-displayfd", "3", "-dpi", std::to_string(options.dpi), "-noreset",
                 "-nolisten", "tcp", "-screen", "0",
                 std::to_string(options.width) + "x" + std::to_string(options.height) + "x" +
                     std::to_string(options.depth)},
                kServerGrace);
    xvfb_ = fork();
    if (xvfb_ < 0) Fail("fork failed");
    if (xvfb_ == 0) {
        PrepareChild();
        // The read end goes first: pipe may well return 3 and 4, and closing 3 after the dup2
        // would close the descriptor Xvfb is to write to.
        close(fds[0]);
        // When the write end is 3 already, dup2 would change nothing and the close would lose it.
        if (fds[1] != 3) {
            dup2(fds[1], 3);
            close(fds[1]);
        }
        ExecOrDie(xvfb);
    }
    // Our copy of the write end must go, or read would never report end of file when the child
    // dies, and a failed start would take the full 30 s to notice.
    close(fds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // The short poll lets the deadline be looked at ten times a second even if nothing
        // arrives.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        // The number ends at the newline: "99\n" makes the display ":99". End of file or a read
        // error ends the loop too, and an empty number then means failure.
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        // A constructor that throws gets no destructor call, so the child has to be stopped by
        // hand before Fail.
        Stop();
        Fail("Xvfb did not start");
    }
    display_ = ":" + number;

    Display* d = XOpenDisplay(display_.c_str());
    if (!d) {
        Stop();
        Fail("cannot connect to " + display_);
    }
    if (options.xftDpi) {
        // -noreset keeps the resource after this connection goes.
        std::string resources = "Xft.dpi:\t" + std::to_string(*options.xftDpi) + "\n";
        // RESOURCE_MANAGER on the root is where Xlib programs read their resources when they
        // connect, so it is set before the window manager starts. A value of 144 is stored as
        // "Xft.dpi:\t144\n".
        XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        // Makes sure the server has the property before any other client connects.
        XSync(d, False);
    }
    if (!options.monitors.empty()) {
        // Declared with xrandr, as a user's two-monitor desktop would be.
        for (std::size_t i = 0; i < options.monitors.size(); ++i) {
            const Rect& m = options.monitors[i];
            // xrandr wants pixels/millimetres for each side, then the position. A 1920x1080
            // monitor to the right of another such one gives "1920/480x1080/270+1920+0"; four
            // pixels to the millimetre is about 102 dpi.
            std::string geometry = std::to_string(m.width) + "/" + std::to_string(m.width / 4) +
                                   "x" + std::to_string(m.height) + "/" +
                                   std::to_string(m.height / 4) + "+" + std::to_string(m.x) + "+" +
                                   std::to_string(m.y);
            // "none" ties the monitor to no output, which lets one virtual screen be split into
            // several.
            std::vector<std::string> args{
                "xrandr", "--display", display_, "--setmonitor", "relaytap-" + std::to_string(i),
                geometry, "none"};
            // Needs no guard: xrandr does its work and exits, and it is waited for right here, so
            // the monitors are in place before the window manager starts.
            pid_t pid = fork();
            if (pid == 0) {
                PrepareChild();
                ExecOrDie(args);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            // A missing xrandr ends up here as well, through the 127 of ExecOrDie.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                XCloseDisplay(d);
                Stop();
                Fail("xrandr --setmonitor failed");
            }
        }
    }
    if (options.windowManager) {
        // The environment wins over options.wm, so the same tests can be run under another window
        // manager. Set but empty counts as unset.
        const char* chosen = std::getenv("RELAYTAP_TEST_WM");
        StartWindowManager(chosen && *chosen ? chosen : options.wm, d);
    }
    XCloseDisplay(d);
}

XServer::~XServer() {
    Stop();
}

// The same variable as XServer reads, but with openbox as the fallback: it knows nothing of a
// server's options.wm.
std::string TestWindowManager() {
    const char* name = std::getenv("RELAYTAP_TEST_WM");
    return name && *name ? name : "openbox";
}

// The last `lines` lines, each indented by two spaces: with 2 and a log of a, b, c it returns "
// b\n  c\n". Empty when no window manager was started. Stop deletes the log, so ask before that.
std::string XServer::WindowManagerLog(int lines) const {
    if (home_.empty()) return {};
    std::ifstream in(home_ + "/wm.log");
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
        last.push_back(line);
        // Keeps at most `lines` entries after each step, so a long log is never held whole.
        if (static_cast<int>(last.size()) > lines) last.pop_front();
    }
    std::string text;
    for (const std::string& line : last)
        text += "  " + line + "\n";
    return text;
}

// Gives the window manager a fresh home directory with its settings and log, starts it, and waits
// in two stages: first until it has announced itself on the root, then until it maps a probe
// window. `connection` is the constructor's and stays open on success, but is closed here when the
// start fails.
void XServer::StartWindowManager(const std::string& name, void* connection) {
    auto* d = static_cast<Display*>(connection);
    char home[] = "/tmp/relaytap-wm-XXXXXX";
    if (!mkdtemp(home)) Fail("mkdtemp failed");
    home_ = home;
    std::vector<std::string> command;
    if (name == "openbox") {
        command = {"openbox", "--sm-disable"};
    } else if (name == "fluxbox") {
        // Debian's style has fbsetbg set a wallpaper picture, which fails on a bare server and
        // says so in an xmessage window that takes the focus seconds later, in the middle of a
        // test (a style overlay does not stop it). A style of our own with a flat background
        // has it set by fbsetroot, which says nothing.
        std::filesystem::create_directories(home_ + "/.fluxbox");
        std::ofstream(home_ + "/style") << "background: flat\nbackground.color: #808080\n";
        // The temporary streams close at the end of their statements, so both files are complete
        // before fluxbox is forked.
        std::ofstream(home_ + "/.fluxbox/init") << "session.styleFile: " << home_ << "/style\n";
        command = {"fluxbox", "-no-slit", "-no-toolbar"};
    } else if (name == "xfwm4") {
        command = {"xfwm4", "--compositor=off", "--sm-client-disable"};
    } else if (name == "metacity") {
        // It wants a session bus: a private one, which ends with it.
        command = {"dbus-run-session", "--", "metacity", "--replace"};
    } else if (name == "i3") {
        // The stream closes at the end of this branch, which puts the whole configuration on disk
        // before the fork.
        std::ofstream config(home_ + "/i3.conf");
        // No bar, no keys: only the tiling.
        config << "# i3 config file (v4)\nfont pango:DejaVu Sans 8\n";
        // Verbose: what it managed and unmanaged, and why, is in its log.
        command = {"i3", "-V", "-c", home_ + "/i3.conf"};
    } else if (name == "twm") {
        command = {"twm"};
    } else {
        Fail("unknown window manager \"" + name + "\"");
    }
    command = Guarded(command, kWindowManagerGrace);
    wm_ = fork();
    if (wm_ < 0) Fail("fork failed");
    if (wm_ == 0) {
        // Sends output to /dev/null first; the log then takes over 1 and 2. If the log cannot be
        // opened the window manager still runs, only silently.
        PrepareChild();
        setenv("DISPLAY", display_.c_str(), 1);
        // Keeps the configuration in the user's own home from changing how the tests behave.
        setenv("HOME", home_.c_str(), 1);
        int log = open((home_ + "/wm.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
            close(log);
        }
        // Keeps it off the session bus of whoever runs the tests; dbus-run-session sets the
        // variable anew for metacity.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ExecOrDie(command);
    }
    wmName_ = name;
    // twm knows no EWMH: it is there once it redirects the root window's children.
    bool ready = WaitFor(
        [&] {
            // all_event_masks joins what all clients have selected on the root. The server lets
            // only one client select SubstructureRedirect on a window, so the bit means that a
            // window manager has taken over.
            XWindowAttributes a;
            bool redirected = XGetWindowAttributes(d, DefaultRootWindow(d), &a) &&
                              (a.all_event_masks & SubstructureRedirectMask);
            return redirected && (name == "twm" || WindowManagerReady(d));
        },
        30s);
    // Some drop what was asked of them while they start: they are ready once they have
    // managed (mapped) a window of ours.
    if (ready) {
        // The probe, 10x10 at the root's corner. It is mapped through the window manager like a
        // program's window, which shows that requests are being served.
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        // Placed by us: twm lets the user place a window that asks for no position.
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        XSetWMNormalHints(d, w, &hints);
        auto deadline = std::chrono::steady_clock::now() + 30s;
        ready = false;
        while (!ready && std::chrono::steady_clock::now() < deadline) {
            // A request it dropped is asked again.
            XUnmapWindow(d, w);
            // Mapping a window that is mapped already does nothing, hence the unmap before it:
            // each round then makes a new request. A round lasts up to 250 ms, so up to 30 s there
            // are at least some hundred tries.
            XMapWindow(d, w);
            XFlush(d);
            ready = WaitFor(
                [&] {
                    XWindowAttributes a;
                    // Viewable means that the ancestors are mapped too, so a frame put around the
                    // probe has to be on the screen as well.
                    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
                },
                250ms);
        }
        // The sync has the server destroy the probe before a test starts to look for windows.
        XDestroyWindow(d, w);
        XSync(d, False);
    }
    if (!ready) {
        // Fail throws past the XCloseDisplay at the end of the constructor, so the connection is
        // closed here, and before Stop takes its server away.
        XCloseDisplay(d);
        Stop();
        Fail(name + " did not start");
    }
}

// The order matters: the window manager goes while its server still runs, and its home directory
// only once nothing writes there. May be called again: StopProcess resets each pid and home_ is
// cleared.
void XServer::Stop() {
    StopProcess(wm_, kWindowManagerGrace);
    StopProcess(xvfb_, kServerGrace);
    if (!home_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
        home_.clear();
    }
}

// ---- WestonServer ----

WestonServer::WestonServer() {
    char runtime[] = "/tmp/relaytap-weston-XXXXXX"; // mkdtemp makes it 0700, as weston wants
    if (!mkdtemp(runtime)) Fail("mkdtemp failed");
    runtime_ = runtime;
    std::string log = runtime_ + "/log";
    // The log path is passed to Weston because the log is the only channel by which the display
    // name comes back. A fixed socket name will do, since the socket lies in a runtime directory
    // made for this server alone.
    std::vector<std::string> weston =
        Guarded({"weston", "--backend=headless-backend.so", "--xwayland", "--socket=wayland-0",
                 "--idle-time=0", "--log=" + log},
                kServerGrace);
    weston_ = fork();
    if (weston_ < 0) Fail("fork failed");
    if (weston_ == 0) {
        PrepareChild();
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        // Hides the user's own session from Weston and from what it starts.
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DISPLAY");
        ExecOrDie(weston);
    }
    // It names the X display it listens on in its log.
    bool ready = WaitFor(
        [&] {
            // Opened anew and read from the top at each look. Until Weston has created the file
            // the open fails and the loop finds no line, which simply counts as not ready.
            std::ifstream in(log);
            std::string line;
            while (std::getline(in, line))
                if (auto at = line.find("xserver listening on display "); at != std::string::npos) {
                    // The phrase searched for is 29 characters long, so a line ending in "xserver
                    // listening on display :1" gives ":1".
                    display_ = line.substr(at + 29);
                    return true;
                }
            return false;
        },
        30s);
    if (!ready) {
        // The destructor will not run after a throw from the constructor, so the child is ended
        // here.
        StopProcess(weston_, kServerGrace);
        Fail("weston did not start XWayland");
    }
}

WestonServer::~WestonServer() {
    StopProcess(weston_, kServerGrace);
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
}

// ---- XClient ----

struct XClient::Impl {
    Display* d = nullptr;
    Window root = 0;

    // False has the server create an atom it does not know yet, so asking for a property nobody
    // has set is an ordinary miss and not an error.
    Atom AtomOf(const char* name) { return XInternAtom(d, name, False); }

    // Waits until the server is done with the clicks sent so far: nobody holds the pointer. A
    // window manager that takes clicks synchronously (to focus or raise on a click) freezes the
    // pointer until it replays them. Input sent meanwhile queues behind the click, keys overtake
    // it, a release is delivered where the pointer has gone since, and some window managers
    // swallow a press that reaches them before they let the last one go. Probed by grabbing the
    // pointer on the window it is in (so nobody sees it leave) and letting go at once.
    void AwaitPointerFree() {
        bool free = WaitUntil(
            [&] {
                Window deepest = root, child = root, unusedRoot;
                int rx, ry, wx, wy;
                unsigned mask;
                // Goes down from the root, making each child under the pointer the next window to
                // ask, until there is none. With the pointer over a client inside a frame, that is
                // root, frame, client, and the client is `deepest`.
                while (child && XQueryPointer(d, deepest = child, &unusedRoot, &child, &rx, &ry,
                                              &wx, &wy, &mask)) {
                }
                // Succeeds only while no other client has the pointer grabbed or frozen. The empty
                // event mask keeps pointer events from being reported to us, and the async modes
                // freeze nothing.
                if (XGrabPointer(d, deepest, False, 0, GrabModeAsync, GrabModeAsync, None, None,
                                 CurrentTime) != GrabSuccess)
                    return false;
                XUngrabPointer(d, CurrentTime);
                XSync(d, False);
                return true;
            },
            5s);
        // Only a warning: the test goes on and its own checks decide.
        if (!free) std::cerr << "xharness: the pointer stayed grabbed 5 s after a click\n";
    }

    // Reads up to 1024 units of 32 bits, so a value is cut at 4096 bytes. The type must match too:
    // a property stored under another type reads as empty.
    std::string StringProperty(Window w, const char* name, Atom type) {
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(d, w, AtomOf(name), 0, 1024, False, type, &actual, &format, &count,
                               &after, &data) == Success &&
            data && format == 8)
            value.assign(reinterpret_cast<char*>(data), count);
        if (data) XFree(data);
        return value;
    }

    // `max` counts 32-bit items; the default of 65536 also bounds how much of a large icon is
    // read. A missing property and one of another type or format both give an empty vector. The
    // items arrive as longs whatever the width of a long.
    std::vector<long> LongsProperty(Window w, const char* name, Atom type, long max = 1 << 16) {
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(d, w, AtomOf(name), 0, max, False, type, &actual, &format, &count,
                               &after, &data) == Success &&
            data && format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data) XFree(data);
        return values;
    }

    // The names of the atoms a list property holds.
    std::vector<std::string> AtomNames(Window w, const char* property) {
        std::vector<std::string> names;
        for (long atom : LongsProperty(w, property, XA_ATOM)) {
            char* name = XGetAtomName(d, static_cast<Atom>(atom));
            // An atom the server does not know has no name and is left out, so the result can be
            // shorter than the property.
            if (name) {
                names.emplace_back(name);
                XFree(name);
            }
        }
        return names;
    }

    std::string Title(Window w) {
        // The UTF-8 name comes first because WM_NAME of type STRING is Latin-1. An empty
        // _NET_WM_NAME falls through to it as well.
        std::string title = StringProperty(w, "_NET_WM_NAME", AtomOf("UTF8_STRING"));
        if (title.empty()) title = StringProperty(w, "WM_NAME", XA_STRING);
        return title;
    }

    // Walks the tree depth first, from the bottom of the stack to the top. A window with the right
    // title is not searched further, even when it is left out for being unmapped, so its
    // subwindows cannot add a second match. With depth 0 at the root the search reaches five
    // levels down, which leaves room for the layers of a frame. A window that has vanished is
    // passed over.
    void Collect(Window w, const std::string& title, bool includeUnmapped, int depth,
                 std::vector<WindowId>& found) {
        Window rootReturn, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count)) return;
        for (unsigned i = 0; i < count; ++i) {
            Window c = children[i];
            if (Title(c) == title) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, c, &a) &&
                    (includeUnmapped || a.map_state == IsViewable))
                    found.push_back(c);
            } else if (depth < 4) {
                Collect(c, title, includeUnmapped, depth + 1, found);
            }
        }
        if (children) XFree(children);
    }

    // Turns a keysym name into a key of the current layout. The shift level is lost on the way:
    // "A" and "a" give the same key, so a capital needs kShift as well.
    KeyCode Code(const std::string& key) {
        KeySym sym = XStringToKeysym(key.c_str());
        if (sym == NoSymbol) Fail("unknown key " + key);
        KeyCode code = XKeysymToKeycode(d, sym);
        if (!code) Fail("no key for " + key);
        return code;
    }
};

XClient::XClient(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->d = XOpenDisplay(display.c_str());
    if (!impl_->d) Fail("cannot connect to " + display);
    impl_->root = DefaultRootWindow(impl_->d);
    ExpectErrorsOn(impl_->d);
    int event, error, major, minor;
    if (!XTestQueryExtension(impl_->d, &event, &error, &major, &minor)) Fail("no XTEST");
}

XClient::~XClient() {
    // Closed before it is forgotten, because closing still exchanges messages with the server and
    // an error that turns up then must be swallowed too.
    XCloseDisplay(impl_->d);
    ForgetErrorsOn(impl_->d);
}

void SendToWindowManager(void* display, WindowId window, const char* message,
                         std::initializer_list<long> data) {
    auto* d = static_cast<Display*>(display);
    XEvent e{};
    // The zeroed event leaves the data items a caller does not give at 0.
    e.xclient.type = ClientMessage;
    // The window the message is about, not the one it goes to: that is the root, below.
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, message, False);
    e.xclient.format = 32;
    int i = 0;
    // The message holds five longs, so `data` may have no more than five; RequestGeometry uses
    // them all.
    for (long v : data)
        e.xclient.data.l[i++] = v;
    // Only clients that selected one of these masks on the root receive it, the window manager
    // among them.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XSync(d, False);
}

void ExpectErrorsOn(void* display) {
    {
        // The inner block lets go of the mutex before EnsureErrorHandler, which may take it
        // itself.
        std::lock_guard lock(errorMutex);
        ourDisplays.insert(static_cast<Display*>(display));
    }
    EnsureErrorHandler();
}

// Leaves our handler installed: from here on it passes errors on this connection to the handler
// before it.
void ForgetErrorsOn(void* display) {
    std::lock_guard lock(errorMutex);
    ourDisplays.erase(static_cast<Display*>(display));
}

std::vector<WindowId> XClient::FindWindows(const std::string& title, bool includeUnmapped) {
    EnsureErrorHandler();
    std::vector<WindowId> found;
    XGrabServer(impl_->d); // a still picture of the tree
    impl_->Collect(impl_->root, title, includeUnmapped, 0, found);
    // The ungrab may sit in Xlib's output buffer; the sync sends it. Until the server gets it, the
    // requests of other clients wait.
    XUngrabServer(impl_->d);
    XSync(impl_->d, False);
    return found;
}

std::optional<WindowId> XClient::FindWindow(const std::string& title) {
    auto found = FindWindows(title);
    // Several windows of one title give nothing too, so a test cannot act on the wrong one.
    if (found.size() != 1) return std::nullopt;
    return found.front();
}

std::optional<WindowId> XClient::WaitForWindow(const std::string& title,
                                               std::chrono::milliseconds timeout,
                                               const std::function<void()>& pump) {
    std::optional<WindowId> window;
    // Each look overwrites `window`, so after a timeout it holds the empty result of the last one.
    WaitUntil([&] { return (window = FindWindow(title)).has_value(); }, timeout, pump);
    return window;
}

std::optional<WindowId> XClient::WaitForActiveWindow(const std::string& title,
                                                     std::chrono::milliseconds timeout,
                                                     const std::function<void()>& pump) {
    std::optional<WindowId> window;
    bool active = WaitUntil(
        [&] { return (window = FindWindow(title)) && ActiveWindow() == *window; }, timeout, pump);
    // On a timeout `window` may well be set, found but not active, so the result depends on
    // `active`.
    return active ? window : std::nullopt;
}

bool XClient::WaitUntilPainted(WindowId window, const Rect& area,
                               std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
            Rect client = ClientGeometry(window);
            std::vector<std::uint32_t> pixels =
                Capture({client.x + area.x, client.y + area.y, area.width, area.height});
            std::sort(pixels.begin(), pixels.end());
            // Sorting puts equal colours side by side, so unique can count them: black, black,
            // grey, white leaves three. An empty capture counts zero, and the wait goes on.
            return std::unique(pixels.begin(), pixels.end()) - pixels.begin() >= 3;
        },
        timeout);
}

std::string XClient::Title(WindowId window) {
    EnsureErrorHandler();
    return impl_->Title(window);
}

bool XClient::Viewable(WindowId window) {
    EnsureErrorHandler();
    XWindowAttributes a;
    return XGetWindowAttributes(impl_->d, window, &a) && a.map_state == IsViewable;
}

Rect XClient::ClientGeometry(WindowId window) {
    EnsureErrorHandler();
    XWindowAttributes a;
    if (!XGetWindowAttributes(impl_->d, window, &a)) return {};
    int x = 0, y = 0;
    Window child;
    // The attributes give a position within the parent, which may be a frame, so the origin is
    // translated to the root: a client at (5, 24) inside a borderless frame at (100, 100) is at
    // (105, 124). A window that is gone gives an empty rectangle.
    XTranslateCoordinates(impl_->d, window, impl_->root, 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

Extents XClient::FrameExtents(WindowId window) {
    EnsureErrorHandler();
    auto v = impl_->LongsProperty(window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    // Anything but four values counts as unset.
    if (v.size() != 4) return {};
    return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
            static_cast<int>(v[3])};
}

bool XClient::FrameTold(WindowId window) {
    EnsureErrorHandler();
    return impl_->LongsProperty(window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4).size() == 4;
}

bool XClient::WaitUntilSettled(WindowId window, const std::function<bool(const Rect&)>& placed,
                               std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
            // Asked again at each look. `placed` is called only once the frame is told, so it
            // never judges a client area that is still to get its frame. Without an EWMH window
            // manager there is nothing to wait for.
            bool told = !WindowManagerReady(impl_->d) || FrameTold(window);
            return told && placed(OuterFrame(window));
        },
        timeout);
}

Rect XClient::OuterFrame(WindowId window) {
    Rect c = ClientGeometry(window);
    Extents e = FrameExtents(window);
    // A client of 800x600 at (105, 124) with 5 at the left, right and bottom and 24 at the top
    // gives 810x629 at (100, 100).
    return {c.x - e.left, c.y - e.top, c.width + e.left + e.right, c.height + e.top + e.bottom};
}

WindowId XClient::ActiveWindow() {
    EnsureErrorHandler();
    // Without EWMH nobody maintains _NET_ACTIVE_WINDOW, so the keyboard focus stands in for it, as
    // under twm.
    if (WindowManagerReady(impl_->d))
        return WindowProperty(impl_->d, impl_->root, "_NET_ACTIVE_WINDOW").value_or(0);
    return KeyboardFocus();
}

WindowId XClient::KeyboardFocus() {
    EnsureErrorHandler();
    Window focus;
    int revert;
    XGetInputFocus(impl_->d, &focus, &revert);
    // PointerRoot means that keys follow the pointer; like None, which is 0 already, it names no
    // window.
    return focus == PointerRoot ? 0 : focus;
}

WindowId XClient::TransientFor(WindowId window) {
    EnsureErrorHandler();
    Window owner = 0;
    if (!XGetTransientForHint(impl_->d, window, &owner)) return 0;
    return owner;
}

bool XClient::HasIcon(WindowId window) {
    EnsureErrorHandler();
    return !impl_->LongsProperty(window, "_NET_WM_ICON", XA_CARDINAL).empty();
}

std::vector<std::string> XClient::WindowStates(WindowId window) {
    EnsureErrorHandler();
    return impl_->AtomNames(window, "_NET_WM_STATE");
}

std::vector<std::string> XClient::WindowTypes(WindowId window) {
    EnsureErrorHandler();
    return impl_->AtomNames(window, "_NET_WM_WINDOW_TYPE");
}

std::vector<std::string> XClient::AllowedActions(WindowId window) {
    EnsureErrorHandler();
    return impl_->AtomNames(window, "_NET_WM_ALLOWED_ACTIONS");
}

std::vector<long> XClient::MotifHints(WindowId window) {
    EnsureErrorHandler();
    // The property's type is the atom of its own name, not one of the predefined types.
    return impl_->LongsProperty(window, "_MOTIF_WM_HINTS", impl_->AtomOf("_MOTIF_WM_HINTS"), 5);
}

std::vector<WindowId> XClient::StackingOrder() {
    EnsureErrorHandler();
    std::vector<WindowId> windows;
    for (long w : impl_->LongsProperty(impl_->root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW))
        windows.push_back(static_cast<WindowId>(w));
    return windows;
}

Rect XClient::MinMaxSize(WindowId window) {
    EnsureErrorHandler();
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(impl_->d, window, &hints, &supplied)) return {};
    // A Rect used as two sizes: the minimum in x and y, the maximum in width and height. A minimum
    // of 200x100 without a maximum gives x 200, y 100 and zeros. Only the sizes whose flag is set
    // count.
    Rect r;
    if (hints.flags & PMinSize) r.x = hints.min_width, r.y = hints.min_height;
    if (hints.flags & PMaxSize) r.width = hints.max_width, r.height = hints.max_height;
    return r;
}

int XClient::ScreenWidth() {
    return DisplayWidth(impl_->d, DefaultScreen(impl_->d));
}
int XClient::ScreenHeight() {
    return DisplayHeight(impl_->d, DefaultScreen(impl_->d));
}

void XClient::MoveTo(int x, int y) {
    // -1 is the screen the pointer is on. The last argument of the XTEST calls is a delay in
    // milliseconds, and CurrentTime is 0: at once.
    XTestFakeMotionEvent(impl_->d, -1, x, y, CurrentTime);
    XSync(impl_->d, False);
}

void XClient::ButtonDown(int button) {
    XTestFakeButtonEvent(impl_->d, static_cast<unsigned>(button), True, CurrentTime);
    XSync(impl_->d, False);
}

void XClient::ButtonUp(int button) {
    XTestFakeButtonEvent(impl_->d, static_cast<unsigned>(button), False, CurrentTime);
    XSync(impl_->d, False);
    // Waited for only after a release: while a button is down, the client that got the press
    // normally holds the pointer, and the probe would fail until the release.
    impl_->AwaitPointerFree();
}

void XClient::Click(int x, int y, int button) {
    MoveTo(x, y);
    ButtonDown(button);
    ButtonUp(button);
}

void XClient::KeyDown(const std::string& key) {
    XTestFakeKeyEvent(impl_->d, impl_->Code(key), True, CurrentTime);
    XSync(impl_->d, False);
}

void XClient::KeyUp(const std::string& key) {
    XTestFakeKeyEvent(impl_->d, impl_->Code(key), False, CurrentTime);
    XSync(impl_->d, False);
}

void XClient::Key(const std::string& key, unsigned modifiers) {
    // Key("a", kShift | kControl) presses Shift_L, Control_L and a, then releases a, Shift_L and
    // Control_L. The modifiers are thus down for both events of the key.
    static const std::pair<Modifier, const char*> modifierKeys[] = {
        {kShift, "Shift_L"}, {kControl, "Control_L"}, {kAlt, "Alt_L"}};
    for (auto [m, name] : modifierKeys)
        if (modifiers & m) KeyDown(name);
    KeyDown(key);
    KeyUp(key);
    for (auto [m, name] : modifierKeys)
        if (modifiers & m) KeyUp(name);
}

void XClient::RequestMinimise(WindowId window) {
    // An ICCCM message, so it also serves a window manager without EWMH.
    SendToWindowManager(impl_->d, window, "WM_CHANGE_STATE", {IconicState});
}

void XClient::RequestClose(WindowId window) {
    EnsureErrorHandler();
    if (WindowManagerReady(impl_->d)) {
        // The 2 says that the request comes from a pager, on behalf of the user, and not from the
        // program itself.
        SendToWindowManager(impl_->d, window, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
        return;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = impl_->AtomOf("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(impl_->AtomOf("WM_DELETE_WINDOW"));
    e.xclient.data.l[1] = CurrentTime;
    // With no event mask the server delivers the event to the client that created the window, and
    // no window manager is needed.
    XSendEvent(impl_->d, window, False, NoEventMask, &e);
    XSync(impl_->d, False);
}

void XClient::SendFocusIn(WindowId window) {
    EnsureErrorHandler();
    XEvent e{};
    e.xfocus.type = FocusIn;
    e.xfocus.window = window;
    e.xfocus.mode = NotifyNormal;
    e.xfocus.detail = NotifyNonlinear;
    // Only the event is sent: the server's real input focus stays where it is, so KeyboardFocus
    // does not change.
    XSendEvent(impl_->d, window, False, NoEventMask, &e);
    XSync(impl_->d, False);
}

void XClient::RequestGeometry(WindowId window, const Rect& client) {
    EnsureErrorHandler();
    // StaticGravity: the position is the client's own; x, y, width and height given; from a
    // pager, as a user's own request.
    long flags = StaticGravity | (0xF << 8) | (2 << 12);
    // The flags come to 0x2F0A: gravity 10 in the low byte, the four "value given" bits 8 to 11,
    // and the source 2 from bit 12 up.
    SendToWindowManager(impl_->d, window, "_NET_MOVERESIZE_WINDOW",
                        {flags, client.x, client.y, client.width, client.height});
}

std::uint32_t XClient::Pixel(int x, int y) {
    auto pixels = Capture({x, y, 1, 1});
    // A failed capture gives 0, which cannot be told from a black pixel.
    return pixels.empty() ? 0 : pixels.front();
}

std::vector<std::uint32_t> XClient::Capture(const Rect& area) {
    EnsureErrorHandler();
    std::vector<std::uint32_t> pixels;
    // Reads the root, so it shows whatever covers a window too. An area reaching past the screen
    // is an error to the server; it is swallowed, no image comes back and the result is empty.
    XImage* image =
        XGetImage(impl_->d, impl_->root, area.x, area.y, static_cast<unsigned>(area.width),
                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
    // The pixel at (x, y) of the area is found at y * width + x. The mask drops whatever lies
    // above the 24 colour bits.
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
}

void XClient::SavePpm(const Rect& area, const std::string& path) {
    auto pixels = Capture(area);
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << area.width << " " << area.height << "\n255\n";
    for (std::uint32_t p : pixels) {
        // Red, green and blue in that order: 0x336699 is written as the bytes 33, 66, 99.
        char rgb[3] = {char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF)};
        out.write(rgb, 3);
    }
}

void XClient::Sync() {
    XSync(impl_->d, False);
}

namespace {
// One for each thread, so a thread driving the screen neither runs nor replaces the watcher of
// another.
thread_local std::function<void()> watcherOfThisThread;
} // namespace

// The condition is tested before the clock, so one that holds already succeeds even with a timeout
// of zero, and there is one more look after the last sleep. The timeout is a lower bound: a slow
// condition, pump or watcher prolongs the wait. They all run on the calling thread, and an
// exception from any of them ends the wait and reaches the caller.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               const std::function<void()>& pump) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (pump) pump();
        if (watcherOfThisThread) watcherOfThisThread();
        std::this_thread::sleep_for(5ms);
    }
}

// Replaces this thread's earlier watcher; an empty function ends the watching. A watcher that
// calls WaitUntil itself is run again from within that wait.
void WatchWhileWaiting(std::function<void()> watcher) {
    watcherOfThisThread = std::move(watcher);
}

} // namespace xharness
