// weston's headless backend with XWayland: an X server with no XTEST, whose window manager is
// weston's own. The X server starts when the first client connects.
#pragma once

#include <string>
#include <sys/types.h>

namespace xharness {

class WestonServer {
public:
    WestonServer();
    ~WestonServer();
    WestonServer(const WestonServer&) = delete;
    WestonServer& operator=(const WestonServer&) = delete;
    const std::string& DisplayName() const { return display_; }

private:
    std::string display_;
    std::string runtime_;
    pid_t weston_ = -1;
};

} // namespace xharness
