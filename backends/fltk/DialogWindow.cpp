// A window dressed as a dialog for the window manager: typed as one, kept out of task bars and
// pagers, and offered no minimise, maximise or resize, so that a modal box can never be put
// out of reach while the forms under it wait for its answer.
#include "fltk/FltkPeers.h"

#include "x11/XProperty.h"

#include <FL/x.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

namespace fltk {

namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr long kMwmHintsFunctions = 1, kMwmHintsDecorations = 2;
constexpr long kMwmFuncMove = 4, kMwmFuncClose = 32;
constexpr long kMwmDecorBorder = 2, kMwmDecorTitle = 8, kMwmDecorMenu = 16;
constexpr long kDialogHints[5] = {kMwmHintsFunctions | kMwmHintsDecorations,
                                  kMwmFuncMove | kMwmFuncClose,
                                  kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu, 0, 0};

} // namespace

void DressAsDialog(Window xid) {
    Atom dialog = AtomNamed("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(fl_display, xid, AtomNamed("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    KeepDialogFunctions(xid);
    // Added to whatever states FLTK asked for. Not _NET_WM_STATE_MODAL: fluxbox then at times
    // leaves the activation elsewhere after a click on a blocked form.
    Atom stateProperty = AtomNamed("_NET_WM_STATE");
    std::vector<long> states = x11::ReadLongs(fl_display, xid, stateProperty, XA_ATOM, 64);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        if (long state = static_cast<long>(AtomNamed(name));
            std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    XChangeProperty(fl_display, xid, stateProperty, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
}

void KeepDialogFunctions(Window xid) {
    Atom hints = AtomNamed("_MOTIF_WM_HINTS");
    XChangeProperty(fl_display, xid, hints, hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kDialogHints), 5);
}

} // namespace fltk
