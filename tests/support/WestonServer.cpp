/*
 * Runs weston in a private temporary directory, reads the X display's name from its log before the
 * constructor returns, and on destruction ends the process and deletes the directory.
 */
#include "WestonServer.h"

#include "ChildProcess.h"
#include "HarnessError.h"
#include "Wait.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace xharness {

WestonServer::WestonServer() {
    char runtime[] = "/tmp/relaytap-weston-XXXXXX"; // mkdtemp makes it 0700, as weston wants
    if (!mkdtemp(runtime)) Fail("mkdtemp failed");
    runtime_ = runtime;
    std::string log = runtime_ + "/log";
    std::vector<std::string> weston =
        Guarded({"weston", "--backend=headless-backend.so", "--xwayland", "--socket=wayland-0",
                 "--idle-time=0", "--log=" + log},
                kServerGrace);
    weston_ = fork();
    if (weston_ < 0) Fail("fork failed");
    if (weston_ == 0) {
        PrepareChild();
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DISPLAY");
        ExecOrDie(weston);
    }
    // It names the X display it listens on in its log.
    bool ready = WaitUntil(
        [&] {
            // Opened afresh at each poll, so the search starts from the top; a log that does not
            // exist yet just yields no lines.
            std::ifstream in(log);
            std::string line;
            while (std::getline(in, line))
                if (auto at = line.find("xserver listening on display "); at != std::string::npos) {
                    // The marker text is 29 characters long, so a line ending in "display :1"
                    // gives ":1".
                    display_ = line.substr(at + 29);
                    return true;
                }
            return false;
        },
        30s);
    if (!ready) {
        // The destructor does not run when a constructor throws, so the child has to be stopped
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

} // namespace xharness
