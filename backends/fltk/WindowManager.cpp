// What the window manager does to the program's windows, learnt without ever waiting on it:
// whether one runs, the frames it gives (asked through probe windows, or seen on managed ones),
// where it puts a frame for a position we give (gravity), and activation.
#include "fltk/DesktopState.h"
#include "fltk/FltkPeers.h"

#include "x11/XProperty.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace fltk {

namespace {

std::optional<TFrameExtents> ReadExtents(Window window) {
    std::vector<long> v =
        x11::ReadLongs(fl_display, window, AtomNamed("_NET_FRAME_EXTENTS"), XA_CARDINAL, 4);
    if (v.size() != 4) return std::nullopt;
    // A frame thicker than any screen is no frame: ignore nonsense rather than place by it.
    for (long side : v)
        if (side < 0 || side >= 4096) return std::nullopt;
    return TFrameExtents{static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                         static_cast<int>(v[3])};
}

// Sends the questions; the answers arrive as PropertyNotify on the probes, whenever they do.
void AskForFrames() {
    FrameKnowledge& frames = State().frames;
    if (frames.probe[0]) return;
    Window root = RootWindow(fl_display, fl_screen);
    for (int sizeable = 0; sizeable < 2; ++sizeable) {
        Window probe = XCreateSimpleWindow(fl_display, root, 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(fl_display, probe, PropertyChangeMask);
        if (!sizeable) {
            // openbox gives a fixed-size window a thinner frame (no resize grip).
            XSizeHints hints{};
            hints.flags = PMinSize | PMaxSize;
            hints.min_width = hints.max_width = 200;
            hints.min_height = hints.max_height = 100;
            XSetWMNormalHints(fl_display, probe, &hints);
        }
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = probe;
        request.xclient.message_type = AtomNamed("_NET_REQUEST_FRAME_EXTENTS");
        request.xclient.format = 32;
        XSendEvent(fl_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &request);
        frames.probe[sizeable] = probe;
    }
    XFlush(fl_display);
}

// Takes in answers that have come, without waiting for any.
void CollectAnswers() {
    FrameKnowledge& frames = State().frames;
    for (int sizeable = 0; sizeable < 2; ++sizeable) {
        Window probe = frames.probe[sizeable];
        if (!probe || frames.extents[sizeable]) continue;
        XEvent event;
        bool answered = false;
        while (XCheckTypedWindowEvent(fl_display, probe, PropertyNotify, &event))
            answered = true;
        if (answered) frames.extents[sizeable] = ReadExtents(probe);
    }
}

} // namespace

void StartAskingWindowManager() {
    if (WindowManagerRunning()) AskForFrames();
}

void ForgetFrames() {
    FrameKnowledge& frames = State().frames;
    for (unsigned long& probe : frames.probe)
        if (probe) XDestroyWindow(fl_display, std::exchange(probe, 0));
    frames.extents[0].reset();
    frames.extents[1].reset();
    frames.seen[0] = frames.seen[1] = false;
    frames.answersWrong = false;
}

void WindowManagerPropertyChanged(Window window, Atom atom) {
    if (window == RootWindow(fl_display, fl_screen)) {
        if (atom == AtomNamed("_NET_SUPPORTING_WM_CHECK")) {
            // Another window manager: what the last one said no longer holds.
            State().windowManagerKnown.reset();
            ForgetFrames();
        }
    } else if (atom == AtomNamed("_NET_FRAME_EXTENTS")) {
        FrameKnowledge& frames = State().frames;
        for (int sizeable = 0; sizeable < 2; ++sizeable)
            if (window == frames.probe[sizeable] && !frames.extents[sizeable])
                frames.extents[sizeable] = ReadExtents(window);
        if (Fl_Window* w = fl_find(window)) FrameReported(w);
    }
}

bool WindowManagerRunning() {
    // Asked once; a window manager that starts or stops later changes the root window's
    // _NET_SUPPORTING_WM_CHECK, and WindowManagerPropertyChanged forgets the answer then.
    std::optional<bool>& windowManagerKnown = State().windowManagerKnown;
    if (!windowManagerKnown) {
        Window root = RootWindow(fl_display, fl_screen);
        Atom check = AtomNamed("_NET_SUPPORTING_WM_CHECK");
        std::optional<Window> child = x11::ReadWindow(fl_display, root, check);
        windowManagerKnown = child && x11::ReadWindow(fl_display, *child, check) == child;
    }
    return *windowManagerKnown;
}

FrameGuess FrameExtentsFor(bool sizeable) {
    if (!WindowManagerRunning()) return {{}, true, true, false};
    AskForFrames();
    CollectAnswers();
    const FrameKnowledge& frames = State().frames;
    if (const auto& said = frames.extents[sizeable ? 1 : 0])
        return {*said, true, false, frames.answersWrong};
    // The other kind's frame is a better guess than none: most differ only by a grip.
    if (const auto& other = frames.extents[sizeable ? 0 : 1]) return {*other, false, false, true};
    return {};
}

std::optional<TFrameExtents> WindowFrame(Window window) {
    return ReadExtents(window);
}

void LearnFrame(bool sizeable, const TFrameExtents& extents) {
    // Only the first: a later window may be maximised or shaded, with a frame of the moment.
    FrameKnowledge& frames = State().frames;
    int kind = sizeable ? 1 : 0;
    if (std::exchange(frames.seen[kind], true)) return;
    if (frames.extents[kind] && *frames.extents[kind] != extents) frames.answersWrong = true;
    frames.extents[kind] = extents;
}

void SetGravity(Window window, int gravity) {
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    if (!XGetWMNormalHints(fl_display, window, hints, &supplied)) hints->flags = 0;
    hints->flags |= PWinGravity;
    hints->win_gravity = gravity;
    XSetWMNormalHints(fl_display, window, hints);
    XFree(hints);
}

bool ActedOnSince(Fl_Window& window) {
    XSync(fl_display, False); // whatever the server has sent so far is in the queue
    struct Look {
        Window window;
        bool acted = false;
    } look{fl_xid(&window)};
    XEvent e;
    // Looks through the whole queue and takes nothing out of it.
    XCheckIfEvent(
        fl_display, &e,
        [](Display*, XEvent* queued, XPointer arg) -> Bool {
            auto* look = reinterpret_cast<Look*>(arg);
            switch (queued->type) {
            case ButtonPress:
            case KeyPress:
                look->acted = true;
                break;
            case FocusIn:
            case FocusOut:
                if (queued->xfocus.detail != NotifyPointer) look->acted = true;
                break;
            case UnmapNotify:
                if (queued->xunmap.window == look->window) look->acted = true;
                break;
            }
            return False;
        },
        reinterpret_cast<XPointer>(&look));
    return look.acted;
}

void ActivateWindow(Fl_Window& window) {
    if (!window.shown()) return;
    Window xid = fl_xid(&window);
    if (WindowManagerRunning()) {
        // Source 2: a request on the user's behalf, which the window manager does not refuse;
        // stamped with the time of the user's last action, so that one that came after it
        // (a click elsewhere) wins over this request, whenever it arrives.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xid;
        e.xclient.message_type = AtomNamed("_NET_ACTIVE_WINDOW");
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;
        e.xclient.data.l[1] = static_cast<long>(fl_event_time);
        XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(fl_display, xid, &attributes) &&
            attributes.map_state == IsViewable) {
            XRaiseWindow(fl_display, xid);
            XSetInputFocus(fl_display, xid, RevertToParent, CurrentTime);
        }
    }
    XFlush(fl_display);
}

bool ModalMinimised() {
    Fl_Window* modal = Fl::modal();
    if (!modal || !modal->shown()) return false;
    Atom state = AtomNamed("WM_STATE");
    std::vector<long> value = x11::ReadLongs(fl_display, fl_xid(modal), state, state, 2);
    return !value.empty() && value[0] == IconicState;
}

bool HeldAtItsSize(Fl_Window& window) {
    std::vector<long> states =
        x11::ReadLongs(fl_display, fl_xid(&window), AtomNamed("_NET_WM_STATE"), XA_ATOM, 64);
    auto has = [&](const char* name) {
        return std::find(states.begin(), states.end(), static_cast<long>(AtomNamed(name))) !=
               states.end();
    };
    return (has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ")) ||
           has("_NET_WM_STATE_FULLSCREEN");
}

} // namespace fltk
