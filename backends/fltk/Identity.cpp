// Who the program's windows belong to, for the window manager, docks and launchers: WM_CLASS, one
// group leader, the process, the startup-notification token and the application icon.
#include "fltk/DesktopState.h"
#include "fltk/FltkPeers.h"

#include "toolkit/Resources.h"

#include <FL/Fl_RGB_Image.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace fltk {

namespace {

Window GroupLeader() {
    // Never mapped, so it outlives every form's window (hide() destroys those).
    unsigned long& leader = State().groupLeader;
    if (!leader) {
        leader = XCreateSimpleWindow(fl_display, RootWindow(fl_display, fl_screen), -1, -1, 1, 1, 0,
                                     0, 0);
        XWMHints hints{};
        hints.flags = WindowGroupHint;
        hints.window_group = leader;
        XSetWMHints(fl_display, leader, &hints);
        SetIdentity(leader);
    }
    return leader;
}

// The freedesktop startup-notification text form: a value in double quotes, with the quote
// and the backslash escaped, so that whatever the launcher's token holds stays one value.
std::string Quoted(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

void TakeStartupId() {
    // The launcher's token is ours alone: programs we start must not end its notification.
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) {
        State().startupId = id;
        unsetenv("DESKTOP_STARTUP_ID");
    }
}

void ReleaseGroupLeader() {
    if (unsigned long& leader = State().groupLeader)
        XDestroyWindow(fl_display, std::exchange(leader, 0));
}

void SetIdentity(Window window) {
    // As GTK programs do: the program file's name as run, and the same with a capital.
    std::string name = program_invocation_short_name;
    std::string className = name;
    if (!className.empty())
        className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
    XClassHint hint{name.data(), className.data()};
    XSetClassHint(fl_display, window, &hint);
    // The session's client leader too (ICCCM), which some docks group by instead of the hint.
    Window leader = GroupLeader();
    XChangeProperty(fl_display, window, AtomNamed("WM_CLIENT_LEADER"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&leader), 1);
    if (window == leader) return;
    // The window manager may ask whether the program still answers (_NET_WM_PING) and offer to
    // end the process by its id when it does not.
    Atom protocols[] = {AtomNamed("WM_DELETE_WINDOW"), AtomNamed("_NET_WM_PING")};
    XSetWMProtocols(fl_display, window, protocols, 2);
    long pid = getpid();
    XChangeProperty(fl_display, window, AtomNamed("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XWMHints* hints = XGetWMHints(fl_display, window);
    XWMHints fresh{};
    XWMHints* h = hints ? hints : &fresh;
    h->flags |= WindowGroupHint;
    h->window_group = leader;
    XSetWMHints(fl_display, window, h);
    if (hints) XFree(hints);
    const std::string& startupId = State().startupId;
    if (!startupId.empty())
        XChangeProperty(fl_display, window, AtomNamed("_NET_STARTUP_ID"), AtomNamed("UTF8_STRING"),
                        8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(startupId.data()),
                        static_cast<int>(startupId.size()));
}

void StartupComplete() {
    std::string& startupId = State().startupId;
    if (startupId.empty()) return;
    std::string message = "remove: ID=" + Quoted(startupId);
    startupId.clear();
    // In pieces of 20 bytes, the terminating zero included; the first piece says it begins.
    Window root = RootWindow(fl_display, fl_screen);
    Atom begin = AtomNamed("_NET_STARTUP_INFO_BEGIN"), more = AtomNamed("_NET_STARTUP_INFO");
    for (std::size_t at = 0; at <= message.size(); at += 20) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = GroupLeader();
        e.xclient.message_type = at == 0 ? begin : more;
        e.xclient.format = 8;
        std::size_t n = std::min<std::size_t>(20, message.size() + 1 - at);
        std::memcpy(e.xclient.data.b, message.c_str() + at, n);
        XSendEvent(fl_display, root, False, PropertyChangeMask, &e);
    }
    XFlush(fl_display);
}

const Fl_RGB_Image* ApplicationIcon() {
    DesktopState& state = State();
    std::unique_ptr<Fl_RGB_Image>& icon = state.icon;
    image::IconImage& pixels = state.iconPixels;
    if (!state.iconTried) {
        state.iconTried = true;
        if (std::optional<ResourceData> data = FindResourceData("MAINICON")) {
            try {
                pixels = image::DecodeIcon(*data);
                icon = std::make_unique<Fl_RGB_Image>(pixels.rgba.data(), pixels.width,
                                                      pixels.height, 4);
            } catch (const image::IconError& e) {
                // The windows work without an icon; a broken one is worth a word, not a stop.
                PrintError(std::string("MAINICON: ") + e.what());
            }
        }
    }
    return icon.get();
}

} // namespace fltk
