// A window dressed as a dialog for the window manager: typed as one, kept out of task bars and
// pagers, and offered no minimise, maximise or resize, so that a modal box can never be put
// out of reach while the forms under it wait for its answer.
#include "fltk/FltkPeers.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace desktop {

namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr long kMwmHintsFunctions = 1, kMwmHintsDecorations = 2;
constexpr long kMwmFuncMove = 4, kMwmFuncClose = 32;
constexpr long kMwmDecorBorder = 2, kMwmDecorTitle = 8, kMwmDecorMenu = 16;
constexpr long kDialogHints[5] = {kMwmHintsFunctions | kMwmHintsDecorations,
                                  kMwmFuncMove | kMwmFuncClose,
                                  kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu, 0, 0};

Atom AtomNamed(const char* name) {
    return XInternAtom(fl_display, name, False);
}

// The windows dressed so far, until they are destroyed.
std::set<Window>& Dressed() {
    static std::set<Window> windows;
    return windows;
}

void SetMotifHints(Window xid) {
    Atom hints = AtomNamed("_MOTIF_WM_HINTS");
    XChangeProperty(fl_display, xid, hints, hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kDialogHints), 5);
}

bool HasDialogHints(Window xid) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool same = false;
    if (XGetWindowProperty(fl_display, xid, AtomNamed("_MOTIF_WM_HINTS"), 0, 5, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 5) {
        auto* values = reinterpret_cast<long*>(data);
        same = std::equal(values, values + 5, std::begin(kDialogHints));
    }
    if (data) XFree(data);
    return same;
}

std::vector<Atom> WindowStates(Window xid) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<Atom> states;
    if (XGetWindowProperty(fl_display, xid, AtomNamed("_NET_WM_STATE"), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32)
        states.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    if (data) XFree(data);
    return states;
}

// Whether the window manager keeps the window minimised (ICCCM WM_STATE).
bool Iconic(Window xid) {
    Atom state = AtomNamed("WM_STATE");
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool iconic = false;
    if (XGetWindowProperty(fl_display, xid, state, 0, 2, False, state, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count >= 1)
        iconic = *reinterpret_cast<long*>(data) == IconicState;
    if (data) XFree(data);
    return iconic;
}

int WatchDialogs(void* event, void*) {
    auto* e = static_cast<XEvent*>(event);
    switch (e->type) {
    case DestroyNotify:
        Dressed().erase(e->xdestroywindow.window);
        break;
    case PropertyNotify:
        // FLTK writes its own _MOTIF_WM_HINTS over ours whenever the program resizes a window
        // that is not sizeable or sets its size range (and those allow minimising): ours go
        // back on at once.
        if (e->xproperty.state == PropertyNewValue &&
            e->xproperty.atom == AtomNamed("_MOTIF_WM_HINTS") &&
            Dressed().contains(e->xproperty.window) && !HasDialogHints(e->xproperty.window)) {
            SetMotifHints(e->xproperty.window);
            XFlush(fl_display);
        }
        break;
    case FocusIn: {
        // FLTK answers the focus arriving in another of our windows while a modal one is up by
        // activating the modal one, which makes the window manager restore it. Minimised with
        // its owner, it stays so: the window manager handing the focus on is not the user asking
        // for it (the owner's task-bar entry brings both back).
        Fl_Window* modal = Fl::modal();
        Fl_Window* target = fl_find(e->xfocus.window);
        if (modal && target && target != modal && modal->shown() &&
            Dressed().contains(fl_xid(modal)) && Iconic(fl_xid(modal)))
            return 1;
        break;
    }
    default:
        break;
    }
    return 0;
}

} // namespace

void DressAsDialog(unsigned long xid) {
    static bool watching = false;
    if (!std::exchange(watching, true)) Fl::add_system_handler(&WatchDialogs, nullptr);
    Dressed().insert(xid);
    // The rewrites are told as property changes on the window.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(fl_display, xid, &attributes))
        XSelectInput(fl_display, xid, attributes.your_event_mask | PropertyChangeMask);

    Atom dialog = AtomNamed("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(fl_display, xid, AtomNamed("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    SetMotifHints(xid);
    // Added to whatever states FLTK asked for. Not _NET_WM_STATE_MODAL: fluxbox then at times
    // leaves the activation elsewhere after a click on a blocked form.
    std::vector<Atom> states = WindowStates(xid);
    for (const char* name :
         {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        if (Atom state = AtomNamed(name);
            std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    XChangeProperty(fl_display, xid, AtomNamed("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
}

} // namespace desktop
