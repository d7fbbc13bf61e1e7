// The desktop on FLTK 1.3 over X11: opening the display, the event loop, the screen, fonts,
// colours, the window manager's frame, activation and the program's fatal errors.
#include "fltk/AccessibilityLoader.h"
#include "fltk/FltkPeers.h"
#include "fltk/TextLayout.h"

#include "toolkit/Form.h"
#include "toolkit/IconFile.h"
#include "toolkit/Resources.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>

namespace desktop {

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

int ConnectionLost(Display*) { Fatal("lost the connection to the X server"); }

Atom AtomNamed(const char* name) { return XInternAtom(fl_display, name, False); }

std::optional<unsigned long> WindowProperty(Window window, Atom property) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(fl_display, window, property, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

// Whether a window manager runs, once asked; forgotten when the root window says it changed.
std::optional<bool> windowManagerKnown;

// What the window manager said about its frames, by resizability; asked once for each.
std::optional<TFrameExtents> knownExtents[2];

std::optional<TFrameExtents> ReadExtents(Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::optional<TFrameExtents> extents;
    if (XGetWindowProperty(fl_display, window, AtomNamed("_NET_FRAME_EXTENTS"), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 4) {
        auto* v = reinterpret_cast<long*>(data);
        extents = TFrameExtents{static_cast<int>(v[0]), static_cast<int>(v[2]),
                                static_cast<int>(v[1]), static_cast<int>(v[3])};
    }
    if (data) XFree(data);
    return extents;
}

// Asks the window manager how thick its frame would be around a window like ours, using a
// window that is never mapped: the form can then be placed exactly before it first appears.
// The request is repeated: a window manager that has only just started can miss the first.
std::optional<TFrameExtents> RequestExtents(bool sizeable) {
    Window root = RootWindow(fl_display, fl_screen);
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
    auto ask = [&] {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = probe;
        request.xclient.message_type = AtomNamed("_NET_REQUEST_FRAME_EXTENTS");
        request.xclient.format = 32;
        XSendEvent(fl_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &request);
        XFlush(fl_display);
    };

    std::optional<TFrameExtents> extents;
    auto start = std::chrono::steady_clock::now();
    auto nextAsk = start;
    while (!(extents = ReadExtents(probe)) &&
           std::chrono::steady_clock::now() < start + std::chrono::seconds(5)) {
        if (std::chrono::steady_clock::now() >= nextAsk) {
            ask();
            nextAsk += std::chrono::milliseconds(250);
        }
        XEvent event;
        if (XCheckTypedWindowEvent(fl_display, probe, PropertyNotify, &event)) continue;
        pollfd fd{ConnectionNumber(fl_display), POLLIN, 0};
        poll(&fd, 1, 20);
    }
    XDestroyWindow(fl_display, probe);
    XEvent event;
    while (XCheckWindowEvent(fl_display, probe, PropertyChangeMask, &event)) {
    }
    return extents;
}

// Raw X events FLTK has not looked at yet: a form's window mapped by the window manager (the
// moment it can be activated) and the keyboard focus arriving at one.
int SystemEvent(void* event, void*) {
    auto* e = static_cast<XEvent*>(event);
    switch (e->type) {
    case PropertyNotify:
        if (e->xproperty.window == RootWindow(fl_display, fl_screen) &&
            e->xproperty.atom == AtomNamed("_NET_SUPPORTING_WM_CHECK"))
            windowManagerKnown.reset();
        AccessibilityPropertyChanged(e->xproperty.window, e->xproperty.atom,
                                     e->xproperty.state);
        break;
    case MapNotify:
        if (Fl_Window* w = fl_find(e->xmap.window)) WindowMapped(w, true);
        break;
    case UnmapNotify:
        if (Fl_Window* w = fl_find(e->xunmap.window)) WindowMapped(w, false);
        break;
    case FocusIn:
        if (e->xfocus.detail != NotifyPointer && e->xfocus.detail != NotifyInferior)
            if (Fl_Window* w = fl_find(e->xfocus.window))
                if (TForm* form = FormOfWindow(w)) Guarded([&] { form->Activated(); });
        break;
    default: break;
    }
    return 0;
}

int ReadScreenPixelsPerInch() {
    // What desktops set for scaling; FLTK's own screen_dpi never looks at it.
    if (const char* value = XGetDefault(fl_display, "Xft", "dpi")) {
        char* end = nullptr;
        double dpi = std::strtod(value, &end);
        if (end != value && dpi >= 24 && dpi <= 1000) return static_cast<int>(std::lround(dpi));
    }
    return 96;
}

class FltkDesktop : public IDesktop {
public:
    FltkDesktop() {
        Fl::fatal = &Fatal;
        // WM_CLASS is the program file's name as run and the same capitalised (FLTK writes both
        // from this), so docks match the windows to the program's desktop entry.
        Fl_Window::default_xclass(program_invocation_short_name);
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
        XSetIOErrorHandler(&ConnectionLost);
        // Hear about a window manager coming or going (FLTK may listen to the root already).
        Window root = RootWindow(fl_display, fl_screen);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(fl_display, root, &attributes))
            XSelectInput(fl_display, root, attributes.your_event_mask | PropertyChangeMask);
        Fl::add_system_handler(&SystemEvent, nullptr);
        Fl::visible_focus(1);
        pixelsPerInch_ = ReadScreenPixelsPerInch();
        StartAccessibility();
    }

    ~FltkDesktop() override {
        StopAccessibility();
        Fl::remove_system_handler(&SystemEvent);
        // The forms' windows are gone by now: let the server know before anything else happens.
        XFlush(fl_display);
    }

    std::unique_ptr<IControlPeer> CreatePeer(TControl& control, TPeerKind kind) override {
        if (kind == TPeerKind::Form) return CreateFormPeer(static_cast<TForm&>(control));
        return CreateWidgetPeer(control, kind);
    }

    // Sleeps in FLTK's wait: a bare Fl::wait() returns at once while no window is shown.
    void WaitAndDispatch() override { AccessibleWait(1e20); }
    void DispatchPending() override { AccessibleWait(0.0); }

    int PixelsPerInch() const override { return pixelsPerInch_; }

    TExtent ScreenSize() const override {
        return {DisplayWidth(fl_display, fl_screen), DisplayHeight(fl_display, fl_screen)};
    }

    TFrameExtents FrameExtents(const TForm& form) override {
        return FrameExtentsFor(form.BorderStyle() == TFormBorderStyle::bsSizeable);
    }

    TExtent TextExtent(const TFont& font, std::string_view text) override {
        return text_.Measure(font, text);
    }

    TextLayout& Text() { return text_; }

private:
    int pixelsPerInch_ = 96;
    TextLayout text_;
};

std::unique_ptr<IDesktop> MakeDesktop() { return std::make_unique<FltkDesktop>(); }

// Linking this library is what gives a program its desktop.
const bool registered = (RegisterDesktop({.create = &MakeDesktop}), true);

} // namespace

TextLayout& Text() {
    auto* desktop = dynamic_cast<FltkDesktop*>(CurrentDesktop());
    if (!desktop) Fatal("text drawn with no FLTK desktop");
    return desktop->Text();
}

bool WindowManagerRunning() {
    // Asked once; a window manager that starts or stops later changes the root window's
    // _NET_SUPPORTING_WM_CHECK, and SystemEvent forgets the answer then.
    if (!windowManagerKnown) {
        Window root = RootWindow(fl_display, fl_screen);
        Atom check = AtomNamed("_NET_SUPPORTING_WM_CHECK");
        std::optional<unsigned long> child = WindowProperty(root, check);
        windowManagerKnown = child && WindowProperty(*child, check) == child;
    }
    return *windowManagerKnown;
}

TFrameExtents FrameExtentsFor(bool sizeable) {
    if (!WindowManagerRunning()) return {};
    std::optional<TFrameExtents>& known = knownExtents[sizeable ? 1 : 0];
    if (!known) known = RequestExtents(sizeable);
    return known.value_or(TFrameExtents{});
}

void ActivateWindow(Fl_Window& window) {
    if (!window.shown()) return;
    Window xid = fl_xid(&window);
    if (WindowManagerRunning()) {
        // Source 2: a request on the user's behalf, which the window manager does not refuse.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xid;
        e.xclient.message_type = AtomNamed("_NET_ACTIVE_WINDOW");
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;
        e.xclient.data.l[1] = CurrentTime;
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

Fl_Font FontFace(const TFont& font) {
    // FLTK's Xft code reads the first character as the style ("B", "I", "P" or a space); the
    // rest goes to fontconfig, which picks the system's substitute for a face it lacks.
    static std::map<std::string, Fl_Font> faces;
    static std::deque<std::string> names; // FLTK keeps the pointer
    bool bold = font.Style().Contains(TFontStyle::fsBold);
    bool italic = font.Style().Contains(TFontStyle::fsItalic);
    char style = bold ? (italic ? 'P' : 'B') : (italic ? 'I' : ' ');
    std::string name = style + (font.Name().empty() ? std::string("sans") : font.Name());
    auto it = faces.find(name);
    if (it != faces.end()) return it->second;
    auto face = static_cast<Fl_Font>(FL_FREE_FONT + faces.size());
    names.push_back(name);
    Fl::set_font(face, names.back().c_str());
    faces.emplace(name, face);
    return face;
}

int FontSize(const TFont& font) {
    // Negative: the character height in pixels, which is FLTK's size. Positive: the cell
    // height, of which the character takes about four fifths.
    int height = font.Height();
    if (height < 0) return -height;
    if (height == 0) return 11;
    return std::max(1, static_cast<int>(std::lround(height * 0.8)));
}

Fl_Color ToFlColor(TColor color) {
    if (IsSystemColor(color)) {
        switch (SystemColorIndex(color)) {
        case 5: return FL_BACKGROUND2_COLOR;  // clWindow
        case 8:                               // clWindowText
        case 18: return FL_FOREGROUND_COLOR;  // clBtnText
        case 16: return FL_DARK2;             // clBtnShadow
        case 20: return FL_LIGHT3;            // clBtnHighlight
        default: return FL_BACKGROUND_COLOR;  // clBtnFace and the rest of the face colours
        }
    }
    if (color == clDefault) return FL_BACKGROUND_COLOR;
    auto rgb = static_cast<std::uint32_t>(color);
    return fl_rgb_color(static_cast<uchar>(rgb & 0xFF), static_cast<uchar>((rgb >> 8) & 0xFF),
                        static_cast<uchar>((rgb >> 16) & 0xFF));
}

// The application icon for every form's window, from the "MAINICON" resource; none without it.
const Fl_RGB_Image* ApplicationIcon() {
    static std::unique_ptr<Fl_RGB_Image> icon;
    static IconImage pixels; // Fl_RGB_Image does not copy its data
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (std::optional<ResourceData> data = FindResourceData("MAINICON")) {
            try {
                pixels = DecodeIcon(*data);
                icon = std::make_unique<Fl_RGB_Image>(pixels.rgba.data(), pixels.width,
                                                      pixels.height, 4);
            } catch (const EIconError& e) {
                // The windows work without an icon; a broken one is worth a word, not a stop.
                PrintError(std::string("MAINICON: ") + e.what());
            }
        }
    }
    return icon.get();
}

} // namespace desktop
