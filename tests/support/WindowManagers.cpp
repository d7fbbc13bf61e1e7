#include "WindowManagers.h"

namespace xharness {

// Built on first use, not before main.
std::span<const WindowManagerRow> WindowManagerTable() {
    static const WindowManagerRow table[] = {
        {.name = "openbox", .command = {"openbox", "--sm-disable"}},
        // Debian's style has fbsetbg set a wallpaper picture, which fails on a bare server and says
        // so in an xmessage window that takes the focus seconds later, in the middle of a test (a
        // style overlay does not stop it). A style of our own with a flat background has it set by
        // fbsetroot, which says nothing.
        {.name = "fluxbox",
         .command = {"fluxbox", "-no-slit", "-no-toolbar"},
         .files = {{"style", "background: flat\nbackground.color: #808080\n"},
                   {".fluxbox/init", "session.styleFile: {home}/style\n"}}},
        {.name = "xfwm4", .command = {"xfwm4", "--compositor=off", "--sm-client-disable"}},
        {.name = "metacity", .command = {"metacity", "--replace"}, .sessionBus = true},
        // GNOME's: always a compositing manager on X11, here with software GL.
        {.name = "mutter",
         .command = {"mutter", "--x11", "--replace", "--sm-disable"},
         .sessionBus = true},
        // KDE's, with Breeze's frames (without the style it draws none), without compositing as
        // xfwm4. The helpers its bus starts (kglobalaccel) end with it, through the guard. Its
        // runtime directory is its HOME (0700, as Qt wants): Qt's fallback is one every run shares.
        {.name = "kwin",
         .command = {"kwin_x11", "--replace"},
         .files = {{".config/kwinrc", "[Compositing]\nEnabled=false\n"}},
         .environment = {{"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", "{home}"}},
         .sessionBus = true},
        // No bar, no keys: only the tiling. Verbose: what it managed and unmanaged, and why, is in
        // its log.
        {.name = "i3",
         .command = {"i3", "-V", "-c", "{home}/i3.conf"},
         .files = {{"i3.conf", "# i3 config file (v4)\nfont pango:DejaVu Sans 8\n"}}},
        {.name = "twm", .command = {"twm"}, .readiness = Readiness::Redirected},
        // Ours (LateFrameWindowManager.cpp): answers frame requests with no frame, as
        // Enlightenment does, and frames each window with 0,0,23,5 once it maps it.
        {.name = "lateframe", .command = {RELAYTAP_LATE_FRAME_WM}},
    };
    return table;
}

const WindowManagerRow* FindWindowManager(const std::string& name) {
    for (const WindowManagerRow& row : WindowManagerTable())
        if (name == row.name) return &row;
    return nullptr;
}

std::string WithHome(std::string text, const std::string& home) {
    static const std::string placeholder = "{home}";
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + home.size()))
        text.replace(at, placeholder.size(), home);
    return text;
}

} // namespace xharness
