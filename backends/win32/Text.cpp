// Text on Win32: UTF-8 to the system's UTF-16 and back, the fonts made for the component tree's
// fonts, and text measured as the controls draw it.
#include "win32/Win32Peers.h"

#include "toolkit/Names.h"

namespace win32 {

std::wstring Wide(std::string_view text) {
    int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            size);
    return out;
}

std::string Utf8(std::wstring_view text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            size, nullptr, nullptr);
    return out;
}

namespace {

// "MS Sans Serif" is a bitmap face with the glyphs of one code page and no fallback: other
// scripts show as bars. Its outline successor, drawn to the same metrics, covers Cyrillic,
// Greek, Hebrew, Arabic and Thai and is linked to the system's East Asian fonts.
std::string_view FaceName(std::string_view name) {
    return names::Equal(name, "MS Sans Serif") ? "Microsoft Sans Serif" : name;
}

} // namespace

FontCache::~FontCache() {
    for (auto& [key, font] : fonts_)
        if (font) DeleteObject(font);
}

HFONT FontCache::Handle(const TFont& font) {
    TFontStyles style = font.Style();
    Key key{font.Name(),
            font.Height(),
            style.Contains(TFontStyle::fsBold),
            style.Contains(TFontStyle::fsItalic),
            style.Contains(TFontStyle::fsUnderline),
            style.Contains(TFontStyle::fsStrikeOut)};
    auto [it, added] = fonts_.try_emplace(key, nullptr);
    if (added) {
        // A negative height is the character height, as CreateFont takes it too.
        it->second =
            CreateFontW(font.Height(), 0, 0, 0, std::get<2>(key) ? FW_BOLD : FW_NORMAL,
                        std::get<3>(key), std::get<4>(key), std::get<5>(key), DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, Wide(FaceName(font.Name())).c_str());
    }
    return it->second;
}

TExtent MeasureText(const TFont& font, std::string_view text) {
    std::wstring wide = Wide(text);
    // In the face the control will draw it in.
    HFONT handle = FontHandle(font);
    FallbackFont fallback(handle, wide);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, fallback.Or(handle));
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return {static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)};
}

} // namespace win32
