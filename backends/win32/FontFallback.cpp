// A face for a caption that the control's font has no glyphs for. On Windows the definitions'
// face, Microsoft Sans Serif, has the common scripts itself; a system without it (Wine) maps the
// face to another that may lack them, and draws what that one lacks as boxes.
#include "win32/FontFallback.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace win32 {

namespace {

// Characters that stand for no glyph of their own (line breaks, joiners, direction marks) or
// that GetGlyphIndicesW cannot look up (a half of a surrogate pair): no face is judged by them.
bool NeedsGlyph(wchar_t c) {
    return c >= 0x20 && !(c >= 0xD800 && c <= 0xDFFF) && !(c >= 0x200B && c <= 0x200F) &&
           !(c >= 0x202A && c <= 0x202E) && !(c >= 0x2060 && c <= 0x2064) && c != 0xFEFF;
}

// The characters of `text` that the font selected into `dc` has no glyphs for.
std::wstring Missing(HDC dc, std::wstring_view text) {
    std::vector<WORD> glyphs(text.size());
    if (GetGlyphIndicesW(dc, text.data(), static_cast<int>(text.size()), glyphs.data(),
                         GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
        return std::wstring(text);
    std::wstring missing;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (glyphs[i] == 0xFFFF && NeedsGlyph(text[i])) missing += text[i];
    return missing;
}

// The character sets the system files its fonts of a script under. Ideographs are shared by
// the Chinese and Japanese sets.
struct Script {
    wchar_t first, last;
    BYTE charset;
};
constexpr Script kScripts[] = {
    {0x0370, 0x03FF, GREEK_CHARSET},       {0x0400, 0x052F, RUSSIAN_CHARSET},
    {0x0590, 0x05FF, HEBREW_CHARSET},      {0x0600, 0x06FF, ARABIC_CHARSET},
    {0x0750, 0x077F, ARABIC_CHARSET},      {0x0E00, 0x0E7F, THAI_CHARSET},
    {0x1100, 0x11FF, HANGUL_CHARSET},      {0x3040, 0x30FF, SHIFTJIS_CHARSET},
    {0x3130, 0x318F, HANGUL_CHARSET},      {0x4E00, 0x9FFF, GB2312_CHARSET},
    {0x4E00, 0x9FFF, CHINESEBIG5_CHARSET}, {0x4E00, 0x9FFF, SHIFTJIS_CHARSET},
    {0xAC00, 0xD7AF, HANGUL_CHARSET},      {0xFB1D, 0xFB4F, HEBREW_CHARSET},
    {0xFB50, 0xFDFF, ARABIC_CHARSET},      {0xFE70, 0xFEFC, ARABIC_CHARSET},
};

void AddFace(std::vector<std::wstring>& faces, std::wstring face) {
    if (!face.empty() && std::find(faces.begin(), faces.end(), face) == faces.end())
        faces.push_back(std::move(face));
}

// The faces the system links to `face` to draw what it lacks: its SystemLink list, one
// "file,face[,scaling]" a line.
void AddLinkedFaces(std::vector<std::wstring>& faces, const wchar_t* face) {
    const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink";
    DWORD size = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, face, RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return;
    std::wstring list(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, face, RRF_RT_REG_MULTI_SZ, nullptr, list.data(),
                     &size) != ERROR_SUCCESS)
        return;
    for (const wchar_t* line = list.c_str(); *line; line += std::wcslen(line) + 1) {
        std::wstring_view entry(line);
        std::size_t comma = entry.find(L',');
        if (comma == std::wstring_view::npos) continue; // a file alone names no face
        entry.remove_prefix(comma + 1);
        AddFace(faces, std::wstring(entry.substr(0, entry.find(L','))));
    }
}

// The scalable faces the system offers for a character set, in its order. A face whose name
// starts with '@' is the same face turned for vertical writing.
int CALLBACK AddOffered(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM faces) {
    if (!(type & RASTER_FONTTYPE) && font->lfFaceName[0] != L'@')
        AddFace(*reinterpret_cast<std::vector<std::wstring>*>(faces), font->lfFaceName);
    return 1;
}

void AddOfferedFaces(std::vector<std::wstring>& faces, HDC dc, std::wstring_view missing) {
    for (const Script& script : kScripts) {
        if (std::none_of(missing.begin(), missing.end(),
                         [&](wchar_t c) { return c >= script.first && c <= script.last; }))
            continue;
        LOGFONTW wanted{};
        wanted.lfCharSet = script.charset;
        EnumFontFamiliesExW(dc, &wanted, AddOffered, reinterpret_cast<LPARAM>(&faces), 0);
    }
}

} // namespace

FallbackFont::FallbackFont(HFONT base, std::wstring_view text) {
    if (!base || text.empty()) return;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, base);
    std::wstring missing = Missing(dc, text);
    std::size_t fewest = missing.size();
    LOGFONTW font{};
    if (fewest > 0 && GetObjectW(base, sizeof font, &font) == sizeof font) {
        wchar_t face[LF_FACESIZE] = L"";
        GetTextFaceW(dc, LF_FACESIZE, face);
        // The links of the face drawn, and of the one asked for where the system had to take
        // another.
        std::vector<std::wstring> faces;
        AddLinkedFaces(faces, face);
        if (std::wcscmp(face, font.lfFaceName) != 0) AddLinkedFaces(faces, font.lfFaceName);
        AddOfferedFaces(faces, dc, missing);
        // The first face with the fewest missing: it draws the whole caption, so it is judged
        // by all of it.
        for (const std::wstring& name : faces) {
            if (name == face || name.size() >= LF_FACESIZE) continue;
            std::wmemcpy(font.lfFaceName, name.c_str(), name.size() + 1);
            font.lfCharSet = DEFAULT_CHARSET;
            HFONT candidate = CreateFontIndirectW(&font);
            if (!candidate) continue;
            SelectObject(dc, candidate);
            std::size_t lacks = Missing(dc, text).size();
            SelectObject(dc, base);
            if (lacks < fewest) {
                fewest = lacks;
                std::swap(font_, candidate);
            }
            if (candidate) DeleteObject(candidate);
            if (fewest == 0) break;
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
}

FallbackFont& FallbackFont::operator=(FallbackFont&& other) noexcept {
    if (this != &other) {
        if (font_) DeleteObject(font_);
        font_ = other.font_;
        other.font_ = nullptr;
    }
    return *this;
}

FallbackFont::~FallbackFont() {
    if (font_) DeleteObject(font_);
}

} // namespace win32
