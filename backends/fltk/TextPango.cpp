// The text module: captions laid out by Pango and drawn with Cairo on the window FLTK is drawing.
// A shared object of its own, so that the program starts without the text stack's libraries: the
// desktop loads it on a thread of its own (TextLoader.cpp), where the layout is made and warmed.
#include "fltk/TextLayout.h"
#include "fltk/TextModule.h"

#include "toolkit/Graphics.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

// The clip region's rectangles. The header also defines TRUE, FALSE, MIN and MAX, which GLib
// defines its own way.
#include <X11/Xregion.h>
#undef TRUE
#undef FALSE
#undef MIN
#undef MAX

#include <cairo-xlib.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace fltk {

namespace {

// Caption bytes are not always valid UTF-8 (a definition may hold any bytes); Pango needs valid
// text, so each bad byte becomes U+FFFD.
std::string ValidText(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::string(text);
    }
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

// A font's size in pixels. Negative: the character height, which is the size text is laid out
// in. Positive: the cell height, of which the character takes about four fifths.
int FontSize(const TFont& font) {
    int height = font.Height();
    if (height < 0) return -height;
    if (height == 0) return 11;
    return std::max(1, static_cast<int>(std::lround(height * 0.8)));
}

// Takes the mnemonic marks out of `text`; the index of the marked character's first byte, or -1.
int StripMnemonic(std::string& text) {
    std::string out;
    out.reserve(text.size());
    int marked = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && marked < 0) marked = static_cast<int>(out.size());
        }
        out += text[i];
    }
    text = std::move(out);
    return marked;
}

} // namespace

class PangoText final : public TextLayout {
public:
    // On the loading thread, fontconfig set up: loads the toolkit's default font and shapes a
    // caption with it, so that the program's first text finds them ready.
    PangoText();
    ~PangoText() override;
    PangoText(const PangoText&) = delete;
    PangoText& operator=(const PangoText&) = delete;

    TExtent Measure(const TFont& font, std::string_view text, const TextOptions& options) override;
    void Draw(const TFont& font, std::string_view text, int x, int y, int w, int h, Fl_Color color,
              const TextOptions& options) override;

private:
    // The one reusable layout, holding `text` in `font`.
    PangoLayout* Prepare(const TFont& font, std::string_view text, const TextOptions& options);
    const PangoFontDescription* Description(const TFont& font);
    void ReadScreenOptions();

    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    PangoLayout* layout_ = nullptr;
    bool screenOptionsRead_ = false;
    // By family, pixel size and bold/italic.
    std::map<std::tuple<std::string, int, std::uint8_t>, PangoFontDescription*> descriptions_;
};

// A font map of our own rather than Pango's per-thread default, so it goes with the layout.
PangoText::PangoText() {
    fontMap_ = pango_cairo_font_map_new();
    context_ = pango_font_map_create_context(fontMap_);
    layout_ = pango_layout_new(context_);
    // The paragraph direction comes from each paragraph's own text.
    pango_layout_set_auto_dir(layout_, TRUE);
    // The screen's options are read only at the first text, on the thread that talks to the
    // server. Until then: what Cairo reads for a screen with no Xft resources and no sub-pixel
    // order, the usual case, so that the fonts loaded here are the ones that text uses. Taken
    // from a raster surface, which has the options Cairo keeps to itself (glyph positions
    // rounded) as an X surface does: Pango loads fonts again for options that differ in any.
    cairo_surface_t* raster = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_font_options_t* usual = cairo_font_options_create();
    cairo_surface_get_font_options(raster, usual);
    cairo_surface_destroy(raster);
    cairo_font_options_set_antialias(usual, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(usual, CAIRO_HINT_STYLE_FULL);
    pango_cairo_context_set_font_options(context_, usual);
    cairo_font_options_destroy(usual);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(Prepare(TFont(), "Relaytap", {}), nullptr, &logical);
}

PangoText::~PangoText() {
    for (auto& entry : descriptions_)
        pango_font_description_free(entry.second);
    g_object_unref(layout_);
    g_object_unref(context_);
    g_object_unref(fontMap_);
}

const PangoFontDescription* PangoText::Description(const TFont& font) {
    bool bold = font.Style().Contains(TFontStyle::fsBold);
    bool italic = font.Style().Contains(TFontStyle::fsItalic);
    auto key = std::make_tuple(font.Name(), FontSize(font),
                               static_cast<std::uint8_t>((bold ? 1 : 0) | (italic ? 2 : 0)));
    auto it = descriptions_.find(key);
    if (it != descriptions_.end()) return it->second;
    PangoFontDescription* description = pango_font_description_new();
    // fontconfig resolves the family, a missing one (such as "MS Sans Serif") to its substitute.
    pango_font_description_set_family(description,
                                      font.Name().empty() ? "sans" : font.Name().c_str());
    // A pixel size: independent of the screen's resolution.
    pango_font_description_set_absolute_size(description, FontSize(font) * PANGO_SCALE);
    pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    descriptions_.emplace(key, description);
    return description;
}

// Antialiasing, hinting and sub-pixel order as the X resources say (Xft.*), read as Cairo reads
// them for any window on this screen; on the thread that talks to the server, at the first text.
void PangoText::ReadScreenOptions() {
    screenOptionsRead_ = true;
    cairo_surface_t* screen = cairo_xlib_surface_create(
        fl_display, RootWindow(fl_display, fl_screen), fl_visual->visual, 1, 1);
    cairo_font_options_t* fontOptions = cairo_font_options_create();
    cairo_surface_get_font_options(screen, fontOptions);
    cairo_surface_destroy(screen);
    // Other options than the fonts were loaded with: they are loaded again, with these.
    const cairo_font_options_t* assumed = pango_cairo_context_get_font_options(context_);
    if (!assumed || !cairo_font_options_equal(assumed, fontOptions)) {
        pango_cairo_context_set_font_options(context_, fontOptions);
        pango_layout_context_changed(layout_);
    }
    cairo_font_options_destroy(fontOptions);
}

PangoLayout* PangoText::Prepare(const TFont& font, std::string_view text,
                                const TextOptions& options) {
    std::string shown = ValidText(text);
    int marked = options.mnemonic ? StripMnemonic(shown) : -1;

    pango_layout_set_font_description(layout_, Description(font));
    pango_layout_set_text(layout_, shown.data(), static_cast<int>(shown.size()));

    PangoAttrList* attributes = pango_attr_list_new();
    auto whole = [&](PangoAttribute* attribute) {
        attribute->start_index = 0;
        attribute->end_index = PANGO_ATTR_INDEX_TO_TEXT_END;
        pango_attr_list_insert(attributes, attribute);
    };
    if (font.Style().Contains(TFontStyle::fsUnderline))
        whole(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.Style().Contains(TFontStyle::fsStrikeOut)) whole(pango_attr_strikethrough_new(TRUE));
    if (marked >= 0) {
        const char* start = shown.c_str() + marked;
        PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        underline->start_index = static_cast<guint>(marked);
        underline->end_index = static_cast<guint>(g_utf8_next_char(start) - shown.c_str());
        pango_attr_list_insert(attributes, underline);
    }
    pango_layout_set_attributes(layout_, attributes);
    pango_attr_list_unref(attributes);
    return layout_;
}

TExtent PangoText::Measure(const TFont& font, std::string_view text, const TextOptions& options) {
    if (text.empty()) return {};
    if (!screenOptionsRead_) ReadScreenOptions();
    PangoRectangle logical;
    pango_layout_get_pixel_extents(Prepare(font, text, options), nullptr, &logical);
    return {logical.width, logical.height};
}

void PangoText::Draw(const TFont& font, std::string_view text, int x, int y, int w, int h,
                     Fl_Color color, const TextOptions& options) {
    Fl_Window* window = Fl_Window::current();
    if (text.empty() || w <= 0 || h <= 0 || !window || !fl_window) return;
    if (!screenOptionsRead_) ReadScreenOptions();
    PangoLayout* layout = Prepare(font, text, options);

    cairo_surface_t* surface = cairo_xlib_surface_create(fl_display, fl_window, fl_visual->visual,
                                                         window->w(), window->h());
    cairo_t* cr = cairo_create(surface);

    // Only where FLTK draws now: outside its clip region the pixels stay as they are, and text
    // drawn over its own antialiased edges again would thicken them.
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    if (Fl_Region region = fl_clip_region()) {
        for (long i = 0; i < region->numRects; ++i) {
            const BOX& r = region->rects[i];
            cairo_rectangle(cr, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
        }
        cairo_clip(cr);
    }

    uchar red, green, blue;
    Fl::get_color(color, red, green, blue);
    cairo_set_source_rgb(cr, red / 255.0, green / 255.0, blue / 255.0);

    // Each line is placed by the control's alignment; its direction only orders it within.
    PangoRectangle whole;
    pango_layout_get_pixel_extents(layout, nullptr, &whole);
    int top = options.align == TextAlign::Centre ? y + (h - whole.height) / 2 : y;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_line_get_pixel_extents(line, nullptr, &logical);
        int left = options.align == TextAlign::Centre ? x + (w - logical.width) / 2 : x;
        int baseline = PANGO_PIXELS(pango_layout_iter_get_baseline(iter));
        cairo_move_to(cr, left - logical.x, top - whole.y + baseline);
        pango_cairo_show_layout_line(cr, line);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

namespace {

// fontconfig is set up first (the loader has mostly done it already): Pango would otherwise set
// it up on a thread of its own, and fontconfig's first set-up is not safe to race.
TextLayout* Create() {
    if (!FcInit()) return nullptr;
    return new PangoText;
}

const RelaytapTextModule module{kRelaytapTextVersion, &Create};

} // namespace

} // namespace fltk

extern "C" __attribute__((visibility("default"))) const RelaytapTextModule* relaytap_text_module() {
    return &fltk::module;
}
