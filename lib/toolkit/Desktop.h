// The seam between the component tree and a desktop. The tree works without one (no peers are
// made); a desktop binding registers itself when it is linked in, and its desktop is made when a
// control first needs a peer. What the toolkit needs from the system (the program file, resources
// linked into it) comes through here too, so that no toolkit file includes a system header.
#pragma once

#include "toolkit/Resources.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TControl;
class TFont;
class TForm;

// What changed on a control, for its peer to mirror. Appearance is how it is drawn beyond its
// place and caption: colour, font, a form's border, a button's default role, a tool bar's button
// size.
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

// Which native counterpart a control gets; decided by the control's class (TControl::PeerKind),
// so a binding only provides one constructor per kind.
enum class TPeerKind { NoPeer, Form, Button, ToolBar, ToolButton, Label, Container };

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

    // The peer of that kind for a control whose parent (if any) already has one; null for a
    // control the desktop shows nothing for. `kind` is the control's PeerKind(): the control is
    // of the class that kind names.
    virtual std::unique_ptr<IControlPeer> CreatePeer(TControl& control, TPeerKind kind) = 0;

    // Sleeps until something happens, then dispatches it.
    virtual void WaitAndDispatch() = 0;
    // Dispatches whatever is pending without sleeping.
    virtual void DispatchPending() = 0;

    // The screen's resolution, which forms are scaled to.
    virtual int PixelsPerInch() const = 0;
    // The resolution of the monitor that shows this form, or would show it at its place; a
    // desktop with one resolution for every monitor answers the screen's.
    virtual int FormPixelsPerInch(const TForm&) const { return PixelsPerInch(); }
    // Whether the desktop holds the form's window at a size of its own (maximised), which a
    // change of resolution must leave as it is.
    virtual bool HoldsSize(const TForm&) const { return false; }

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
    // The frame this form would have at another resolution. A window manager's frame stays as
    // it is; a system that draws its frames itself scales them with the monitor.
    virtual TFrameExtents FrameExtentsAt(const TForm& form, int /*pixelsPerInch*/) {
        return FrameExtents(form);
    }
    // Shows the application's main form as its loop starts, when the desktop knows the show
    // state the program was started with (maximised, minimised); false leaves it to a plain Show.
    virtual bool ShowMainForm(TForm&) { return false; }
    // The size `text` takes in `font`, one line per '\n'.
    virtual TExtent TextExtent(const TFont&, std::string_view text) {
        return {static_cast<int>(text.size()) * 6, 13};
    }
};

// What a binding gives the toolkit. Members left null fall back: no desktop, the program file
// as the operating system names it for this process, no resources but the embedded ones, and a
// start-up failure said on stderr only.
struct TDesktopBinding {
    std::unique_ptr<IDesktop> (*create)() = nullptr;
    std::string (*programFile)() = nullptr;
    std::optional<ResourceData> (*moduleResource)(std::string_view name) = nullptr;
    // Shows a failure that ends the program where its user will see it, besides stderr.
    void (*showFatal)(const std::string& program, const std::string& message) = nullptr;
};

// Called once by a binding as it is linked in (a namespace-scope initialiser of its own); the
// last registration wins.
void RegisterDesktop(const TDesktopBinding& binding);
const TDesktopBinding& RegisteredBinding();

// The desktop, made from the registered binding when first asked for; null when none is
// registered (then no control gets a peer). Reading a definition never asks.
IDesktop* CurrentDesktop();
// The desktop exists already (nothing is made by asking).
bool DesktopMade();
// Frees the desktop, after every peer has gone; the next CurrentDesktop() makes a new one.
void ReleaseDesktop();

// The program file's path, and its name as error lines begin with it ("relaytap").
std::string ProgramFile();
std::string ProgramName();
// "<program>: <message>" on stderr: every error line of the program and its bindings.
void PrintError(std::string_view message);
