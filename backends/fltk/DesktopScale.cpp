// The desktop's resolution, from where desktops publish it, read at start and followed while the
// program runs: the XSETTINGS manager's Xft/DPI when one runs and sets it, else Xft.dpi in the
// root window's RESOURCE_MANAGER (read from the property: Xlib's XGetDefault caches the
// resources once per connection), else 96. Both are only read from the server, never asked of
// the manager, so a manager that never answers costs nothing.
#include "fltk/DesktopState.h"
#include "fltk/FltkPeers.h"

#include "x11/DesktopDpi.h"
#include "x11/XProperty.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <span>
#include <string>

namespace fltk {

namespace {

// More than any desktop writes; a larger property is read only this far.
constexpr long kMaxPropertyBytes = 1 << 20;

Atom SettingsSelection() {
    std::string name = "_XSETTINGS_S" + std::to_string(fl_screen);
    return AtomNamed(name.c_str());
}

x11::DpiSetting ReadSettings(Window manager) {
    if (manager == None) return {};
    Atom settings = AtomNamed("_XSETTINGS_SETTINGS");
    std::string blob = x11::ReadBytes(fl_display, manager, settings, settings, kMaxPropertyBytes);
    return x11::XSettingsDpi(
        std::span(reinterpret_cast<const unsigned char*>(blob.data()), blob.size()));
}

x11::DpiSetting ReadResources() {
    Window root = RootWindow(fl_display, fl_screen);
    return x11::ResourcesDpi(x11::ReadBytes(fl_display, root, AtomNamed("RESOURCE_MANAGER"),
                                            XA_STRING, kMaxPropertyBytes));
}

// At start, the resources Xlib read as it opened the display: no second trip to the server.
x11::DpiSetting ResourcesAtConnection() {
    const char* resources = XResourceManagerString(fl_display);
    return x11::ResourcesDpi(resources ? resources : "");
}

// The settings manager's window, watched for its settings and for its going. The server is held
// meanwhile: a manager that goes between the two requests would leave us watching nothing.
Window FindManager() {
    XGrabServer(fl_display);
    Window manager = XGetSelectionOwner(fl_display, SettingsSelection());
    if (manager != None)
        XSelectInput(fl_display, manager, StructureNotifyMask | PropertyChangeMask);
    XUngrabServer(fl_display);
    XFlush(fl_display);
    return manager;
}

// Works the resolution out again from the sources as they now stand; true when it changed.
bool Resolve() {
    ScaleSources& scale = State().scale;
    int ppi = x11::DesktopDpi(scale.settings, scale.resources, scale.pixelsPerInch);
    if (ppi == scale.pixelsPerInch) return false;
    scale.pixelsPerInch = ppi;
    return true;
}

} // namespace

int StartFollowingScale() {
    ScaleSources& scale = State().scale;
    scale.manager = FindManager();
    scale.settings = ReadSettings(scale.manager);
    scale.resources = ResourcesAtConnection();
    Resolve();
    return scale.pixelsPerInch;
}

bool ScaleSourceChanged(const XEvent& event) {
    ScaleSources& scale = State().scale;
    Window root = RootWindow(fl_display, fl_screen);
    switch (event.type) {
    case PropertyNotify:
        if (event.xproperty.window == root &&
            event.xproperty.atom == AtomNamed("RESOURCE_MANAGER")) {
            scale.resources = ReadResources();
        } else if (scale.manager != None && event.xproperty.window == scale.manager &&
                   event.xproperty.atom == AtomNamed("_XSETTINGS_SETTINGS")) {
            scale.settings = ReadSettings(scale.manager);
        } else {
            return false;
        }
        return Resolve();
    case DestroyNotify:
        // The manager went: another may have taken over already; else the resources hold.
        if (scale.manager == None || event.xdestroywindow.window != scale.manager) return false;
        break;
    case ClientMessage:
        // A new manager announces itself to every client through the root window.
        if (event.xclient.window != root || event.xclient.message_type != AtomNamed("MANAGER") ||
            static_cast<Atom>(event.xclient.data.l[1]) != SettingsSelection())
            return false;
        break;
    default:
        return false;
    }
    scale.manager = FindManager();
    scale.settings = ReadSettings(scale.manager);
    return Resolve();
}

} // namespace fltk
