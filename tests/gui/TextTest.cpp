// Captions in any script, as the desktop draws them: compared on the screen with what Pango itself
// draws for the same text in the same font with the same font options, so missing glyphs,
// unjoined Arabic or right-to-left text in stored order show up as a different picture.
#include "GuiTest.h"

#include "format/Definition.h"
#include "toolkit/Button.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Label.h"
#include "toolkit/Resources.h"

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <pango/pangocairo.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>

// For gtest's messages: "48x14" rather than the bytes.
void PrintTo(const TExtent& extent, std::ostream* out) {
    *out << extent.width << "x" << extent.height;
}

namespace guitest {

class TScriptsForm : public TForm {
    PUBLISHED_CLASS()

public:
    using TForm::TForm;
    TButton* Focus = nullptr;
};

namespace {

constexpr const char* kFamily = "MS Sans Serif";
constexpr int kPixels = 13;

// Labels on the left, buttons on the right; "Focus" takes the keyboard focus, so no other button
// wears a focus rectangle over its caption.
const char* const scriptsDefinition = R"(object ScriptsForm: TScriptsForm
  Left = 100
  Top = 100
  Width = 620
  Height = 400
  Caption = 'Scripts'
  Color = clBtnFace
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  object Cyrillic: TLabel
    Left = 16
    Top = 16
    Width = 260
    Height = 24
    Caption = 'Форма 2 — ünïcødé'
  end
  object Cjk: TLabel
    Left = 16
    Top = 48
    Width = 260
    Height = 24
    Caption = '日本語のテキスト'
  end
  object Arabic: TLabel
    Left = 16
    Top = 80
    Width = 260
    Height = 24
    Caption = 'مرحبا بالعالم'
  end
  object Hebrew: TLabel
    Left = 16
    Top = 112
    Width = 260
    Height = 24
    Caption = 'שלום עולם'
  end
  object Symbols: TLabel
    Left = 16
    Top = 144
    Width = 260
    Height = 24
    Caption = '@-> R&D'
  end
  object Focus: TButton
    Left = 300
    Top = 16
    Width = 200
    Height = 33
    Caption = 'Latin'
    TabOrder = 0
  end
  object Mixed: TButton
    Left = 300
    Top = 64
    Width = 200
    Height = 33
    Caption = 'réläy 日本 مرحبا שלום'
    TabOrder = 1
  end
  object Mnemonic: TButton
    Left = 300
    Top = 112
    Width = 200
    Height = 33
    Caption = '&Relay @->'
    TabOrder = 2
  end
  object Narrow: TButton
    Left = 340
    Top = 200
    Width = 40
    Height = 33
    Caption = '日本語のテキストがはみ出す'
    TabOrder = 3
  end
  object NarrowLabel: TLabel
    Left = 340
    Top = 260
    Width = 40
    Height = 24
    Caption = 'مرحبا بالعالم שלום עולם'
  end
end
)";

constexpr FieldInfo scriptsFields[] = {Field<&TScriptsForm::Focus>("Focus")};

struct Definition {
    Definition(const char* resource, const char* text)
        : bytes(def::WriteBinary(def::ParseText(text, resource))),
          registration(resource, bytes.data(), bytes.size()) {}
    std::vector<std::uint8_t> bytes;
    ResourceRegistration registration;
};
const Definition scriptsResource("TSCRIPTSFORM", scriptsDefinition);

} // namespace

constinit const TClassInfo TScriptsForm::classInfo{
    "TScriptsForm", &TForm::classInfo, nullptr, {}, scriptsFields};

namespace {

// Pango's own rendering, independent of the desktop's code: its default font map, the font
// options Cairo reads for a window on this screen.
class Reference {
public:
    Reference() {
        Display* display = XOpenDisplay(Server().DisplayName().c_str());
        cairo_surface_t* screen =
            cairo_xlib_surface_create(display, DefaultRootWindow(display),
                                      DefaultVisual(display, DefaultScreen(display)), 1, 1);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_surface_get_font_options(screen, options);
        context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_cairo_context_set_font_options(context_, options);
        cairo_font_options_destroy(options);
        cairo_surface_destroy(screen);
        XCloseDisplay(display);
    }
    ~Reference() { g_object_unref(context_); }

    // A layout of `markup` (Pango markup: "<u>R</u>" underlines) in the family the forms use.
    PangoLayout* Layout(const std::string& markup, int pixels = kPixels) const {
        PangoLayout* layout = pango_layout_new(context_);
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, kFamily);
        pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_markup(layout, markup.c_str(), -1);
        return layout;
    }

    TExtent Size(const std::string& text, int pixels = kPixels) const {
        gchar* markup = g_markup_escape_text(text.c_str(), -1);
        PangoLayout* layout = Layout(markup, pixels);
        g_free(markup);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        g_object_unref(layout);
        return {logical.width, logical.height};
    }

    // The text in black on `background` in a width x height picture, at its top-left or centred.
    std::vector<std::uint32_t> Render(const std::string& markup, int width, int height,
                                      std::uint32_t background, bool centred) const {
        PangoLayout* layout = Layout(markup);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, (background >> 16) / 255.0, ((background >> 8) & 0xFF) / 255.0,
                             (background & 0xFF) / 255.0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        if (centred) cairo_move_to(cr, (width - logical.width) / 2, (height - logical.height) / 2);
        pango_cairo_show_layout(cr, layout);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<std::size_t>(y) * width + x] =
                    reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
        cairo_surface_destroy(surface);
        g_object_unref(layout);
        return pixels;
    }

private:
    PangoContext* context_ = nullptr;
};

int Luma(std::uint32_t p) {
    return (299 * int(p >> 16) + 587 * int((p >> 8) & 0xFF) + 114 * int(p & 0xFF)) / 1000;
}

// How much darker than the background each pixel is.
std::vector<int> Ink(const std::vector<std::uint32_t>& pixels, std::uint32_t background) {
    std::vector<int> ink(pixels.size());
    int base = Luma(background);
    std::transform(pixels.begin(), pixels.end(), ink.begin(),
                   [base](std::uint32_t p) { return std::max(0, base - Luma(p)); });
    return ink;
}

struct Match {
    double difference = 1; // the unmatched ink over all ink, at the best small offset
    long screenInk = 0, referenceInk = 0;
};

// Compares the two ink pictures at offsets of up to two pixels each way (sub-pixel positioning
// and rounding may differ); a text in another order, with other glyphs or other shapes leaves
// much of its ink unmatched at every offset.
Match Compare(const std::vector<int>& screen, const std::vector<int>& reference, int width,
              int height) {
    Match m;
    for (int v : screen)
        m.screenInk += v;
    for (int v : reference)
        m.referenceInk += v;
    long total = m.screenInk + m.referenceInk;
    if (total == 0) return m;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            long unmatched = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    int rx = x - dx, ry = y - dy;
                    int r = rx >= 0 && ry >= 0 && rx < width && ry < height
                                ? reference[static_cast<std::size_t>(ry) * width + rx]
                                : 0;
                    unmatched += std::abs(screen[static_cast<std::size_t>(y) * width + x] - r);
                }
            m.difference = std::min(m.difference, double(unmatched) / double(total));
        }
    return m;
}

class TextTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        form = TForm::Create<TScriptsForm>(Application);
        window = ShowAndWait(*form);
        client = X().ClientGeometry(window);
        // Drawn: the face colour where no control is.
        ASSERT_TRUE(WaitFor(
            [&] { return X().Pixel(client.x + 5, client.y + client.height - 5) == background; }));
        reference = std::make_unique<Reference>();
    }

    TControl& Named(const std::string& name) {
        auto* control = dynamic_cast<TControl*>(form->FindComponent(name));
        if (!control) throw std::runtime_error("no control " + name);
        return *control;
    }

    Rect OnScreen(const TControl& c) const {
        return {client.x + c.Left(), client.y + c.Top(), c.Width(), c.Height()};
    }

    // Waits for the area to show what Pango draws for `markup` there; says how far it is off.
    ::testing::AssertionResult ShowsAsPangoDraws(const std::string& name, const Rect& area,
                                                 const std::string& markup, bool centred) {
        auto expected = reference->Render(markup, area.width, area.height, background, centred);
        auto expectedInk = Ink(expected, background);
        Match m;
        WaitFor([&] {
            m = Compare(Ink(X().Capture(area), background), expectedInk, area.width, area.height);
            return m.difference < 0.2;
        });
        if (m.difference < 0.2) return ::testing::AssertionSuccess();
        std::string file = "text-" + name + ".ppm";
        X().SavePpm(area, file);
        return ::testing::AssertionFailure()
               << name << ": " << int(m.difference * 100) << "% of the ink differs from Pango's "
               << "(ink " << m.screenInk << " on the screen, " << m.referenceInk
               << " in Pango's); the screen is in " << file;
    }

    // Made once the form is drawn: its text module has set fontconfig up by then, which Pango's
    // default font map would otherwise set up again on a thread of its own, at the same time.
    std::unique_ptr<Reference> reference;
    TForm* form = nullptr;
    WindowId window = 0;
    Rect client;
    const std::uint32_t background = 0xC0C0C0;
};

TEST_F(TextTest, TheFontsCoverEveryScriptAndRightToLeftTextRunsRightToLeft) {
    // Without this the comparisons below would compare boxes with boxes.
    struct Case {
        const char* text;
        PangoDirection direction;
    } cases[] = {
        {"Форма 2 — ünïcødé", PANGO_DIRECTION_LTR},
        {"日本語のテキスト", PANGO_DIRECTION_LTR},
        {"مرحبا بالعالم", PANGO_DIRECTION_RTL},
        {"שלום עולם", PANGO_DIRECTION_RTL},
    };
    for (const Case& c : cases) {
        PangoLayout* layout = reference->Layout(c.text);
        EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << c.text;
        EXPECT_EQ(pango_layout_get_line_readonly(layout, 0)->resolved_dir, c.direction) << c.text;
        g_object_unref(layout);
    }
}

TEST_F(TextTest, LabelsAndButtonsShowTheirCaptionsAsPangoDrawsThem) {
    struct Case {
        const char* control;
        const char* markup; // what must show: "&" is a mnemonic on buttons only, "@" is literal
        bool button;
    } cases[] = {
        {"Cyrillic", "Форма 2 — ünïcødé", false},  {"Cjk", "日本語のテキスト", false},
        {"Arabic", "مرحبا بالعالم", false},        {"Hebrew", "שלום עולם", false},
        {"Symbols", "@-&gt; R&amp;D", false},      {"Mixed", "réläy 日本 مرحبا שלום", true},
        {"Mnemonic", "<u>R</u>elay @-&gt;", true},
    };
    for (const Case& c : cases) {
        Rect area = OnScreen(Named(c.control));
        // A button's caption is centred on its face; its edges stay out of the comparison.
        if (c.button) area = {area.x + 5, area.y + 5, area.width - 10, area.height - 10};
        EXPECT_TRUE(ShowsAsPangoDraws(c.control, area, c.markup, c.button));
    }
    // scripts/screenshot-scripts keeps this picture for the documentation.
    if (const char* file = std::getenv("RELAYTAP_TEXT_SCREENSHOT"))
        X().SavePpm(X().OuterFrame(window), file);
}

TEST_F(TextTest, TextIsMeasuredAsItIsDrawnAndTheMessageBoxSizesItselfByIt) {
    const char* texts[] = {"Форма 2",   "日本語のテキスト", "مرحبا بالعالم",
                           "שלום עולם", "two\nlines",       "@->"};
    for (const char* text : texts) {
        TExtent expected = reference->Size(text);
        EXPECT_EQ(CurrentDesktop()->TextExtent(form->Font(), text), expected) << text;

        auto& label = static_cast<TLabel&>(Named("Arabic"));
        label.SetCaption(text);
        label.AdjustSize();
        EXPECT_EQ((TExtent{label.Width(), label.Height()}), expected) << text;

        std::unique_ptr<TForm> box = CreateMessageDialog(text);
        ASSERT_TRUE(box);
        auto* boxLabel = dynamic_cast<TLabel*>(box->Controls().front());
        ASSERT_TRUE(boxLabel);
        ASSERT_EQ(box->Font().Name(), kFamily);
        EXPECT_EQ((TExtent{boxLabel->Width(), boxLabel->Height()}),
                  reference->Size(text, -box->Font().Height()))
            << text;
    }
}

TEST_F(TextTest, BytesThatAreNotUtf8ShowAsReplacementCharactersWithoutWarnings) {
    // A definition's string may hold any bytes: each bad one shows as U+FFFD, measured so too,
    // and nothing is said on stderr (Pango warns there for each text it is given that way).
    std::fflush(stderr);
    int savedStderr = dup(2);
    std::FILE* said = std::tmpfile();
    ASSERT_TRUE(said);
    dup2(fileno(said), 2);

    TExtent measured = CurrentDesktop()->TextExtent(form->Font(), "a\xff\xfe b\xc3");
    auto& label = static_cast<TLabel&>(Named("Cyrillic"));
    label.SetCaption("a\xff\xfe b\xc3");
    auto shown = ShowsAsPangoDraws("Invalid", OnScreen(label), "a\uFFFD\uFFFD b\uFFFD", false);

    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    std::string text(static_cast<std::size_t>(std::ftell(said)), '\0');
    std::rewind(said);
    text.resize(std::fread(text.data(), 1, text.size(), said));
    std::fclose(said);

    EXPECT_EQ(measured, reference->Size("a\uFFFD\uFFFD b\uFFFD"));
    EXPECT_TRUE(shown);
    EXPECT_EQ(text, "");
}

TEST_F(TextTest, CaptionsTooWideForTheirControlStayInsideIt) {
    for (const char* name : {"Narrow", "NarrowLabel"}) {
        Rect r = OnScreen(Named(name));
        // Drawn: ink inside.
        ASSERT_TRUE(WaitFor([&] {
            auto inside =
                Ink(X().Capture({r.x + 3, r.y + 3, r.width - 6, r.height - 6}), background);
            return std::any_of(inside.begin(), inside.end(), [](int v) { return v > 64; });
        })) << name;
        // Nothing on either side of it, where an unclipped caption would reach.
        for (Rect side :
             {Rect{r.x - 60, r.y, 60, r.height}, Rect{r.x + r.width, r.y, 60, r.height}}) {
            auto pixels = X().Capture(side);
            EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(),
                                    [&](std::uint32_t p) { return p == background; }))
                << name << ": ink outside the control, left or right of " << r;
        }
    }
}

} // namespace
} // namespace guitest
