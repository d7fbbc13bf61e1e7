// What a window shows, read from the window itself, with no XTEST needed: for an X server that
// has none (XWayland under weston), where the test harness's client cannot connect.
#pragma once

#include <chrono>
#include <string>

class WindowPixels {
public:
    explicit WindowPixels(const std::string& display);
    ~WindowPixels();
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

    // How many colours the area (in the window's own coordinates) shows, up to `enough`; 0 when
    // the window is not viewable.
    int Colours(unsigned long window, int x, int y, int width, int height, int enough = 3);
    // Waits until a window manager redirects the root window's children.
    bool WaitForWindowManager(std::chrono::milliseconds timeout);

private:
    void* display_ = nullptr;
};
