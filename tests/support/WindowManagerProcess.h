// A window manager running on a private server: started from its row in the table, waited for
// until it manages windows, stopped with its HOME removed.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <sys/types.h>

namespace xharness {

class WindowManagerProcess {
public:
    // Starts the window manager named `name` on `display` and returns once it manages windows,
    // as seen through `connection` (a connection to that display). Throws when there is no such
    // window manager, or, having stopped it, with what it wrote when it has not started in time.
    WindowManagerProcess(const std::string& name, const std::string& display, Display* connection);
    ~WindowManagerProcess();
    WindowManagerProcess(const WindowManagerProcess&) = delete;
    WindowManagerProcess& operator=(const WindowManagerProcess&) = delete;

    const std::string& Name() const { return name_; }
    // The last `lines` lines of what it wrote, each indented, for a failure.
    std::string Log(int lines) const;

private:
    void Stop();
    std::string name_;
    std::string home_; // its own HOME, where its log is too
    pid_t pid_ = -1;
};

} // namespace xharness
