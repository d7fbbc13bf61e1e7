// The seam between the component tree and a desktop. The tree works without one (no peers are
// made); a desktop binding registers a factory, and the application creates it on first need.
#pragma once

#include <memory>

class TControl;

// What changed on a control, for its peer to mirror.
enum class TControlChange { Bounds, Caption, Visible, Enabled, Appearance, Focus, BringToFront };

// A control's native counterpart. It lives no longer than its control.
class IControlPeer {
public:
    virtual ~IControlPeer() = default;
    virtual void Changed(TControlChange what) = 0;
};

class IDesktop {
public:
    virtual ~IDesktop() = default;

    // The peer for a control whose parent (if any) already has one.
    virtual std::unique_ptr<IControlPeer> CreatePeer(TControl& control) = 0;

    // Sleeps until something happens, then dispatches it.
    virtual void WaitAndDispatch() = 0;
    // Dispatches whatever is pending without sleeping.
    virtual void DispatchPending() = 0;

    // The screen's resolution, which forms are scaled to.
    virtual int PixelsPerInch() const = 0;
};

using DesktopFactory = std::unique_ptr<IDesktop> (*)();

// Called by a desktop binding at start-up; the last registration wins.
void RegisterDesktop(DesktopFactory factory);
DesktopFactory RegisteredDesktop();

// The application's desktop, made from the registered factory on first call; null when no
// desktop is registered (then no control gets a peer).
IDesktop* CurrentDesktop();
