// The same program written straight on FLTK, with no component library under it: two windows at
// the same outer frames, the same button, tool bar, message box and icon. What relaytap costs
// beyond this is what the library costs.
#include "image/IconFile.h"
#include "x11/XProperty.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdint>
#include <optional>

extern const std::uint8_t kIconFile[];
extern const std::size_t kIconFileSize;

namespace {

struct Extents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

Atom AtomNamed(const char* name) {
    return XInternAtom(fl_display, name, False);
}

bool WindowManagerRunning() {
    Atom check = AtomNamed("_NET_SUPPORTING_WM_CHECK");
    std::optional<Window> w = x11::ReadWindow(fl_display, RootWindow(fl_display, fl_screen), check);
    return w && x11::ReadWindow(fl_display, *w, check) == w;
}
bool ReadExtents(Window w, Extents& e) {
    std::vector<long> v =
        x11::ReadLongs(fl_display, w, AtomNamed("_NET_FRAME_EXTENTS"), XA_CARDINAL, 4);
    if (v.size() != 4) return false;
    e = {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    return true;
}
// The frame the window manager puts round a window of each kind (0 fixed, 1 sizeable), asked
// on windows that are never mapped, so that outer frames can be placed exactly. Asked once at
// start and never waited for: some window managers never answer (they set _NET_FRAME_EXTENTS
// only on the windows they manage), and a program that waits on one freezes. A window placed
// before the answer is in goes by its client area.
Window probes[2];

void AskForExtents() {
    if (!WindowManagerRunning()) return;
    Window root = RootWindow(fl_display, fl_screen);
    for (int sizeable = 0; sizeable < 2; ++sizeable) {
        Window probe = XCreateSimpleWindow(fl_display, root, 0, 0, 200, 100, 0, 0, 0);
        if (!sizeable) {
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
        probes[sizeable] = probe;
    }
    XFlush(fl_display);
}

// What has been answered so far (a property read until there is an answer, no waiting); the
// other kind's frame if only that one is in, zeros if neither is.
Extents KnownExtents(bool sizeable) {
    static Extents known[2];
    static bool answered[2];
    for (int kind : {int(sizeable), int(!sizeable)}) {
        if (!answered[kind] && probes[kind])
            answered[kind] = ReadExtents(probes[kind], known[kind]);
        if (answered[kind]) return known[kind];
    }
    return {};
}

Fl_Font font = FL_FREE_FONT;
constexpr int kFontSize = 11;

Fl_Double_Window* form1;
Fl_Double_Window* form2;
Fl_Button* toolButton1;

void Label(Fl_Widget* w) {
    w->labelfont(font);
    w->labelsize(kFontSize);
}

// The message box: "form1" and OK, modal, centred on the screen (outer frame), in front of the
// window that was active.
void ShowMessage(const char* text) {
    Extents e = KnownExtents(false);
    fl_font(font, kFontSize);
    int tw = 0, th = 0;
    fl_measure(text, tw, th, 0);
    int cw = std::max({tw + 24, 75 + 24, 120});
    int ch = 12 + th + 14 + 25 + 10;
    int ow = cw + e.left + e.right, oh = ch + e.top + e.bottom;
    int x = (Fl::w() - ow) / 2 + e.left, y = (Fl::h() - oh) / 2 + e.top;

    Fl_Group::current(nullptr);
    // Made with a position, so FLTK passes it on to the window manager as given.
    Fl_Double_Window box(x, y, cw, ch, "relaytap");
    Fl_Box label(12, 12, tw, th, text);
    label.align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
    Label(&label);
    Fl_Return_Button ok((cw - 75) / 2, 12 + th + 14, 75, 25, "OK");
    Label(&ok);
    ok.callback([](Fl_Widget* w, void*) { w->window()->hide(); });
    box.end();
    box.set_modal();
    box.size_range(cw, ch, cw, ch);
    if (Fl_Window* active = Fl::focus() ? Fl::focus()->top_window() : nullptr)
        Fl::first_window(active);
    box.show();
    while (box.shown())
        Fl::wait(1e20);
}

Fl_Double_Window* MakeForm(int left, int top, const char* caption, const Extents& e) {
    int w = 696 - e.left - e.right, h = 480 - e.top - e.bottom;
    auto* form = new Fl_Double_Window(left + e.left, top + e.top, w, h, caption);
    form->size_range(1, 1);
    return form;
}

Fl_Button* MakeButton(int x, int y, const char* caption, Fl_Callback* cb) {
    auto* b = new Fl_Button(x, y, 75, 25, caption);
    Label(b);
    b->when(FL_WHEN_RELEASE);
    b->callback(cb);
    return b;
}

Fl_Button* MakeToolButton(int x) {
    auto* b = new Fl_Button(x, 2, 23, 22);
    b->box(FL_FLAT_BOX);
    b->down_box(FL_THIN_DOWN_BOX);
    b->clear_visible_focus();
    return b;
}

} // namespace

int main() {
    // Opened as relaytap's desktop opens it, so that only the library's own cost shows: FLTK's
    // fl_open_display() would first set the locale from the environment, and Xlib then parses
    // the locale's whole Compose table (some 40 million instructions more under C.UTF-8).
    Display* display = XOpenDisplay(nullptr);
    if (!display) Fl::fatal("cannot open the X display");
    fl_open_display(display);
    Fl::set_font(font, " MS Sans Serif");
    Fl::visible_focus(1);

    image::IconImage pixels = image::DecodeIcon({kIconFile, kIconFileSize});
    Fl_RGB_Image icon(pixels.rgba.data(), pixels.width, pixels.height, 4);
    Fl_Window::default_icon(&icon);

    AskForExtents();
    Extents e = KnownExtents(true);

    form1 = MakeForm(236, 156, "Form1", e);
    MakeButton(81, 54, "showform2", [](Fl_Widget*, void*) { form2->show(); });
    auto* bar = new Fl_Group(0, 0, form1->w(), 29);
    toolButton1 = MakeToolButton(0);
    toolButton1->callback([](Fl_Widget*, void*) { ShowMessage("form1"); });
    MakeToolButton(23);
    bar->end();
    form1->end();
    form1->callback([](Fl_Widget*, void*) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        form2->hide();
        form1->hide();
    });

    form2 = MakeForm(294, 254, "Form2", e);
    MakeButton(113, 76, "relaytap", [](Fl_Widget*, void*) { toolButton1->do_callback(); });
    form2->end();
    form2->callback([](Fl_Widget* w, void*) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        w->hide();
    });

    form1->show();
    while (form1->shown())
        Fl::wait(1e20);
    delete form2;
    delete form1;
}
