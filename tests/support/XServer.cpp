/*
 * Runs Xvfb as a child process and brings its screen to the state the options ask for. The
 * constructor learns the display number through a pipe, then publishes the resource, declares the
 * monitors and starts the window manager, in that order, so that the window manager finds the
 * others in place. Once the server runs, a failure calls Stop before it throws, because the
 * destructor does not run for an object whose constructor threw.
 */
#include "XServer.h"

#include "ChildProcess.h"
#include "HarnessError.h"
#include "WindowManagerProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace xharness {

using namespace std::chrono_literals;

std::string TestWindowManager() {
    const char* name = std::getenv("RELAYTAP_TEST_WM");
    // Set but empty counts as not set.
    return name && *name ? name : "openbox";
}

XServer::XServer(const ServerOptions& options) {
    XInitThreads(); // a test may drive the screen from a second thread
    int fds[2];
    if (pipe(fds) != 0) Fail("pipe failed");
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
        close(fds[0]);
        // Xvfb is told to write its number to descriptor 3. If the pipe already landed there, dup2
        // would change nothing and the close would take the child's only write end.
        if (fds[1] != 3) {
            dup2(fds[1], 3);
            close(fds[1]);
        }
        ExecOrDie(xvfb);
    }
    // With our copy closed, the read below returns 0 as soon as Xvfb dies, instead of the loop
    // running out its 30 seconds.
    close(fds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        // The newline ends the number: "99\n" gives "99", and so the display ":99".
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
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
        XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        XSync(d, False);
    }
    if (!options.monitors.empty()) {
        // Declared with xrandr, as a user's two-monitor desktop would be.
        for (std::size_t i = 0; i < options.monitors.size(); ++i) {
            const Rect& m = options.monitors[i];
            // Pixels over millimetres for each side, then the offset. At four pixels to the
            // millimetre, 1920x1200 at the origin becomes "1920/480x1200/300+0+0".
            std::string geometry = std::to_string(m.width) + "/" + std::to_string(m.width / 4) +
                                   "x" + std::to_string(m.height) + "/" +
                                   std::to_string(m.height / 4) + "+" + std::to_string(m.x) + "+" +
                                   std::to_string(m.y);
            std::vector<std::string> args{
                "xrandr", "--display", display_, "--setmonitor", "relaytap-" + std::to_string(i),
                geometry, "none"};
            pid_t pid = fork();
            if (pid == 0) {
                PrepareChild();
                ExecOrDie(args);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                XCloseDisplay(d);
                Stop();
                Fail("xrandr --setmonitor failed");
            }
        }
    }
    if (options.windowManager) {
        const char* chosen = std::getenv("RELAYTAP_TEST_WM");
        try {
            wm_ = std::make_unique<WindowManagerProcess>(chosen && *chosen ? chosen : options.wm,
                                                         display_, d);
        } catch (...) {
            XCloseDisplay(d);
            Stop();
            throw;
        }
    }
    XCloseDisplay(d);
}

XServer::~XServer() {
    Stop();
}

const std::string& XServer::WindowManager() const {
    // Static, since the caller gets a reference that must outlive this call.
    static const std::string none;
    return wm_ ? wm_->Name() : none;
}

std::string XServer::WindowManagerLog(int lines) const {
    return wm_ ? wm_->Log(lines) : std::string();
}

void XServer::Stop() {
    // The window manager goes first, while the server it is connected to still runs.
    wm_.reset();
    StopProcess(xvfb_, kServerGrace);
}

} // namespace xharness
