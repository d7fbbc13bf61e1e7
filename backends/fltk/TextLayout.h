// Text on the FLTK desktop: the one layout every caption is measured and drawn with, so what is
// measured is what is drawn. Its code (Pango on Cairo: fontconfig's fallback for missing glyphs,
// HarfBuzz shaping, the bidirectional algorithm) lives in the text module, which the desktop
// loads on a thread of its own as it starts (TextLoader.h); this is what the peers see of it.
#pragma once

#include "toolkit/Desktop.h"

#include <FL/Enumerations.H>

#include <string_view>

class TFont;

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
    virtual ~TextLayout() = default;

    // The logical size of `text` in `font`, lines split at '\n'; nothing for no text.
    virtual TExtent Measure(const TFont& font, std::string_view text,
                            const TextOptions& options = {}) = 0;

    // Draws `text` into the window FLTK is drawing, inside the box (x, y, w, h) in its
    // coordinates, aligned as asked; clipped to the box and to FLTK's current clip region.
    virtual void Draw(const TFont& font, std::string_view text, int x, int y, int w, int h,
                      Fl_Color color, const TextOptions& options = {}) = 0;
};

// The text layout of the running desktop. The first call waits until the text module is up.
TextLayout& Text();

} // namespace fltk
