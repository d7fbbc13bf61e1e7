// A face for a caption that the control's font has no glyphs for: the system draws a static
// control's or a push button's text in the one font it was given, and shows each character that
// font lacks as a box.
#pragma once

#include "win32/WindowsApi.h"

#include <string_view>

namespace win32 {

// The font a caption is drawn in when its own lacks glyphs that another face has: that face at
// the same height and style, taken from the faces the system links to the font's face, then from
// those it offers for the scripts of the missing characters. Owns the font it made.
class FallbackFont {
public:
    FallbackFont() = default;
    // Makes none when `base` has every glyph of `text`, or no face has more of them.
    FallbackFont(HFONT base, std::wstring_view text);
    FallbackFont(FallbackFont&& other) noexcept : font_(other.font_) { other.font_ = nullptr; }
    FallbackFont& operator=(FallbackFont&& other) noexcept;
    FallbackFont(const FallbackFont&) = delete;
    FallbackFont& operator=(const FallbackFont&) = delete;
    ~FallbackFont();

    // The font to draw with: the one made, or `base`.
    HFONT Or(HFONT base) const { return font_ ? font_ : base; }

private:
    HFONT font_ = nullptr;
};

} // namespace win32
