// The seam between the component tree and a desktop. The tree works without one (no peers are
// made); a desktop binding registers a factory, and the application creates it on first need.
#pragma once

#include <memory>
#include <string_view>

class TControl;
class TFont;
class TForm;

// What changed on a control, for its peer to mirror.
enum class TControlChange { Bounds, Caption, Visible, Enabled, Appearance, Focus, BringToFront };

// How far a window manager's frame reaches beyond a form's client area on each side.
struct TFrameExtents {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return left + right; }
    int Height() const { return top + bottom; }
    bool operator==(const TFrameExtents&) const = default;
};

struct TExtent {
    int width = 0, height = 0;
    bool operator==(const TExtent&) const = default;
};

// A rectangle in the desktop's coordinates.
struct TRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TRect&) const = default;
};

// A control's native counterpart. It lives no longer than its control.
class IControlPeer {
public:
    virtual ~IControlPeer() = default;
    virtual void Changed(TControlChange what) = 0;
    // True while the control holds the keyboard focus of its window.
    virtual bool Focused() const { return false; }
};

class IDesktop {
public:
    virtual ~IDesktop() = default;

    // The peer for a control whose parent (if any) already has one; null for a control the
    // desktop shows nothing for.
    virtual std::unique_ptr<IControlPeer> CreatePeer(TControl& control) = 0;

    // Sleeps until something happens, then dispatches it.
    virtual void WaitAndDispatch() = 0;
    // Dispatches whatever is pending without sleeping.
    virtual void DispatchPending() = 0;

    // The screen's resolution, which forms are scaled to.
    virtual int PixelsPerInch() const = 0;

    // The whole screen, in pixels.
    virtual TExtent ScreenSize() const { return {1024, 768}; }
    // The monitor that holds most of `area`; the whole screen where there is only one.
    virtual TRect MonitorOf(const TRect&) const {
        TExtent screen = ScreenSize();
        return {0, 0, screen.width, screen.height};
    }
    // The frame the window manager puts around this form's client area (by its border style);
    // nothing when there is no window manager.
    virtual TFrameExtents FrameExtents(const TForm&) { return {}; }
    // Shows the application's main form as its loop starts. A desktop that knows the show
    // state the program was started with (maximised, minimised) honours it here; by default a
    // plain Show.
    virtual void ShowMainForm(TForm& form);
    // The size `text` takes in `font`, one line per '\n'.
    virtual TExtent TextExtent(const TFont&, std::string_view text) {
        return {static_cast<int>(text.size()) * 6, 13};
    }
};

using DesktopFactory = std::unique_ptr<IDesktop> (*)();

// Called by a desktop binding at start-up; the last registration wins.
void RegisterDesktop(DesktopFactory factory);

// The application's desktop, made from the registered factory on first call; null when no
// desktop is registered (then no control gets a peer).
IDesktop* CurrentDesktop();
