// Text on the FLTK desktop: laid out by Pango (fontconfig's fallback for missing glyphs, HarfBuzz
// shaping, the bidirectional algorithm) and drawn with Cairo on the window FLTK is drawing. What is
// measured is what is drawn: both go through the same layout.
#pragma once

#include "toolkit/Desktop.h"

#include <FL/Enumerations.H>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

class TFont;

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoLayout PangoLayout;

namespace fltk {

enum class TextAlign { TopLeft, Centre };

struct TextOptions {
    TextAlign align = TextAlign::TopLeft;
    // '&' marks the next character as the keyboard mnemonic (underlined) and "&&" is a literal
    // '&', as on buttons; otherwise every character is literal.
    bool mnemonic = false;
};

class TextLayout {
public:
    // Sets fontconfig up on the calling thread (its first set-up is the costliest part of the
    // first text) and makes a font map of the layout's own.
    TextLayout();
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The logical size of `text` in `font`, lines split at '\n'; nothing for no text.
    TExtent Measure(const TFont& font, std::string_view text, const TextOptions& options = {});

    // Draws `text` into the window FLTK is drawing, inside the box (x, y, w, h) in its
    // coordinates, aligned as asked; clipped to the box and to FLTK's current clip region.
    void Draw(const TFont& font, std::string_view text, int x, int y, int w, int h, Fl_Color color,
              const TextOptions& options = {});

private:
    // The one reusable layout, holding `text` in `font`; made on first use, when the display is
    // open.
    PangoLayout* Prepare(const TFont& font, std::string_view text, const TextOptions& options);
    const PangoFontDescription* Description(const TFont& font);

    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    PangoLayout* layout_ = nullptr;
    // By family, pixel size and bold/italic.
    std::map<std::tuple<std::string, int, std::uint8_t>, PangoFontDescription*> descriptions_;
};

// The text layout of the running desktop.
TextLayout& Text();

} // namespace fltk
