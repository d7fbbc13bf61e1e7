// The desktop on FLTK 1.3 over X11: the connection to the display and the program's fatal
// errors, the event loop and its wait, the screen and its resolution, and the registration that
// makes linking this binding give a program its desktop.
#include "fltk/DesktopState.h"
#include "fltk/FltkPeers.h"
#include "fltk/TextLayout.h"
#include "fltk/TextLoader.h"

#include "toolkit/Form.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/extensions/Xrandr.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace fltk {

namespace {

// FLTK's fatal errors and a lost X connection end the program with one line. _exit: the
// connection may be dead, and destructors would only touch it again.
[[noreturn]] void Fatal(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    PrintError(message);
    _exit(1);
}

int ConnectionLost(Display*) {
    Fatal("lost the connection to the X server");
}

// The state of the desktop that is up. The raw event hook and the concerns reach it through here.
DesktopState* liveState = nullptr;

} // namespace

Atom AtomNamed(const char* name) {
    return XInternAtom(fl_display, name, False);
}

DesktopState& State() {
    if (!liveState) Fatal("the FLTK desktop is used before it is made or after it is gone");
    return *liveState;
}

namespace {

// The desktop's resolution changed: every form follows it.
void FollowScale(const XEvent& event) {
    if (!ScaleSourceChanged(event)) return;
    if (IDesktop* desktop = CurrentDesktop()) Guarded([&] { ScaleFormsToDesktop(*desktop); });
}

// Raw X events FLTK has not looked at yet: a form's window mapped by the window manager (the
// moment it can be activated), the keyboard focus arriving at one, and the desktop's resolution
// changing.
int SystemEvent(void* event, void*) {
    auto* e = static_cast<XEvent*>(event);
    switch (e->type) {
    case DestroyNotify:
        FollowScale(*e);
        break;
    case PropertyNotify:
        WindowManagerPropertyChanged(e->xproperty.window, e->xproperty.atom);
        FollowScale(*e);
        State().accessibility.PropertyChanged(e->xproperty.window, e->xproperty.atom,
                                              e->xproperty.state);
        break;
    case ClientMessage:
        if (e->xclient.message_type == AtomNamed("WM_PROTOCOLS") &&
            static_cast<Atom>(e->xclient.data.l[0]) == AtomNamed("_NET_WM_PING")) {
            // Answered as it came, to the root window: the program is alive.
            XEvent answer = *e;
            Window root = RootWindow(fl_display, fl_screen);
            answer.xclient.window = root;
            XSendEvent(fl_display, root, False, SubstructureNotifyMask | SubstructureRedirectMask,
                       &answer);
            XFlush(fl_display);
            return 1;
        }
        FollowScale(*e);
        break;
    case MapNotify:
        if (Fl_Window* w = fl_find(e->xmap.window)) WindowMapped(w, true);
        break;
    case UnmapNotify:
        if (Fl_Window* w = fl_find(e->xunmap.window)) WindowMapped(w, false);
        break;
    case ButtonPress:
    case ButtonRelease:
        // A click activates the window it lands in, as on every desktop; the window manager's
        // FocusIn may come only after the click has run the control's handler, which must
        // already see its form as the active one (a box it opens returns to it). Again on the
        // release: a focus change the window manager made before the click may reach us only
        // after the press.
        if (Fl_Window* w = fl_find(e->xbutton.window))
            if (TForm* form = FormOfWindow(w)) Guarded([&] { form->Activated(); });
        break;
    case FocusIn:
        if (e->xfocus.detail != NotifyPointer && e->xfocus.detail != NotifyInferior)
            if (Fl_Window* w = fl_find(e->xfocus.window)) {
                // A blocked form that gets the focus brings the modal box forward (the core's
                // rule, and FLTK's own). A box minimised with its owner stays so: the window
                // manager handing the focus on is not the user asking for it (the owner's
                // task-bar entry brings both back).
                if (w != Fl::modal() && ModalMinimised()) return 1;
                if (TForm* form = FormOfWindow(w)) Guarded([&] { form->Activated(); });
            }
        break;
    default:
        break;
    }
    return 0;
}

class FltkDesktop : public IDesktop {
public:
    FltkDesktop() {
        liveState = &state_;
        // The environment first, as it will stay: the text stack's thread reads it.
        TakeStartupId();
        Fl::fatal = &Fatal;
        // A write that meets a closed connection must end in the I/O error handler below, not
        // silently by SIGPIPE; a disposition the program chose itself is left alone.
        struct sigaction pipeAction {};
        if (sigaction(SIGPIPE, nullptr, &pipeAction) == 0 && pipeAction.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
        if (!fl_display) {
            const char* name = std::getenv("DISPLAY");
            Display* display = XOpenDisplay(nullptr);
            if (!display) {
                if (!name || !*name) Fatal("cannot open the X display: DISPLAY is not set");
                Fatal("cannot open the X display \"%s\"", name);
            }
            fl_open_display(display);
        }
        // Only now: the module's loading holds the dynamic linker's lock throughout, and FLTK's
        // opening of the display asks the linker for a library, so it would wait all that time.
        text_.Start();
        XSetIOErrorHandler(&ConnectionLost);
        // Hear about the root window's properties: a window manager coming or going, the
        // accessibility bus announced, the X resources changed; and a settings manager's arrival,
        // told to the root's structure listeners (FLTK may listen to the root already).
        Window root = RootWindow(fl_display, fl_screen);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(fl_display, root, &attributes))
            XSelectInput(fl_display, root,
                         attributes.your_event_mask | PropertyChangeMask | StructureNotifyMask);
        Fl::add_system_handler(&SystemEvent, nullptr);
        Fl::visible_focus(1);
        StartFollowingScale();
        StartAskingWindowManager();
        state_.accessibility.Start();
    }

    ~FltkDesktop() override {
        state_.accessibility.Stop();
        Fl::remove_system_handler(&SystemEvent);
        ForgetFrames();
        ReleaseGroupLeader();
        // The forms' windows are gone by now: let the server know before anything else happens.
        XFlush(fl_display);
        liveState = nullptr;
    }

    std::unique_ptr<IControlPeer> CreatePeer(TControl& control, TPeerKind kind) override {
        if (kind == TPeerKind::Form) return CreateFormPeer(static_cast<TForm&>(control));
        return CreateWidgetPeer(control, kind);
    }

    // A bare Fl::wait() returns at once while no window is shown: sleep with a timeout instead.
    void WaitAndDispatch() override { Wait(1e20); }
    void DispatchPending() override { Wait(0.0); }

    int PixelsPerInch() const override { return state_.scale.pixelsPerInch; }

    bool HoldsSize(const TForm& form) const override {
        auto* peer = dynamic_cast<ControlPeer*>(form.Peer());
        Fl_Window* window = peer ? peer->Widget()->as_window() : nullptr;
        return window && window->shown() && HeldAtItsSize(*window);
    }

    TExtent ScreenSize() const override {
        return {DisplayWidth(fl_display, fl_screen), DisplayHeight(fl_display, fl_screen)};
    }

    TFrameExtents FrameExtents(const TForm& form) override {
        return FrameExtentsFor(form.BorderStyle() == TFormBorderStyle::bsSizeable).extents;
    }

    TRect MonitorOf(const TRect& area) const override {
        TExtent screen = ScreenSize();
        TRect best{0, 0, screen.width, screen.height};
        int eventBase, errorBase;
        if (!XRRQueryExtension(fl_display, &eventBase, &errorBase)) return best;
        int count = 0;
        XRRMonitorInfo* monitors =
            XRRGetMonitors(fl_display, RootWindow(fl_display, fl_screen), True, &count);
        // A monitor that holds another whole is no screen of its own but what they split: an
        // output's own monitor stays listed beside the ones a user declared on it.
        auto encloses = [](const XRRMonitorInfo& outer, const XRRMonitorInfo& inner) {
            return outer.x <= inner.x && outer.y <= inner.y &&
                   outer.x + outer.width >= inner.x + inner.width &&
                   outer.y + outer.height >= inner.y + inner.height &&
                   (outer.width > inner.width || outer.height > inner.height);
        };
        long bestOverlap = -1;
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            bool aggregate = false;
            for (int j = 0; j < count && !aggregate; ++j)
                aggregate = j != i && encloses(m, monitors[j]);
            if (aggregate) continue;
            long w = std::min(area.left + area.width, m.x + m.width) - std::max(area.left, m.x);
            long h = std::min(area.top + area.height, m.y + m.height) - std::max(area.top, m.y);
            long overlap = w > 0 && h > 0 ? w * h : 0;
            // Ties (a form on no monitor at all) go to the primary monitor.
            if (overlap > bestOverlap || (overlap == bestOverlap && m.primary)) {
                bestOverlap = overlap;
                best = {m.x, m.y, m.width, m.height};
            }
        }
        if (monitors) XRRFreeMonitors(monitors);
        return best;
    }

    TExtent TextExtent(const TFont& font, std::string_view text) override {
        return text_.Layout().Measure(font, text);
    }

    TextLayout& Text() { return text_.Layout(); }

private:
    // The program's one wait: X and FLTK's own sources and, while the accessibility module is
    // loaded, its bus, which the module's wait holds together with FLTK's.
    void Wait(double seconds) {
        if (AccessibilityLoader::WaitFunction moduleWait = state_.accessibility.ModuleWait())
            moduleWait(seconds);
        else
            Fl::wait(seconds);
    }

    DesktopState state_;
    TextLoader text_;
};

std::unique_ptr<IDesktop> MakeDesktop() {
    return std::make_unique<FltkDesktop>();
}

// Linking this library is what gives a program its desktop.
const bool registered = (RegisterDesktop({.create = &MakeDesktop}), true);

} // namespace

TextLayout& Text() {
    auto* desktop = dynamic_cast<FltkDesktop*>(CurrentDesktop());
    if (!desktop) Fatal("text drawn with no FLTK desktop");
    return desktop->Text();
}

} // namespace fltk
