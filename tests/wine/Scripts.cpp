// A form whose labels, in the definition's legacy font, hold words in other scripts, each above
// as many characters that no font has: for the Wine test that the words are drawn.
//
//   scripts.exe         shows the form until it is closed.
//   scripts.exe FILE    shows it, changes it and ends, writing to FILE how each label's window
//                       has its caption, one line each: "STAGE LABEL GLYPHS HEIGHT", GLYPHS
//                       being all, some or none of the caption's in the window's font. Stages:
//                       shown; renamed (Cyrillic to an Arabic word, Arabic to a Latin one,
//                       Hebrew to both scripts); scaled (to twice the resolution). Then
//                       "measured LABEL same|differs" (the caption's size as the library
//                       measures it against its size in the window's font) after each stage,
//                       and, once a label and then the form are gone, "fonts left N": the
//                       fonts that any label had other than the form's own that still exist.
#include "toolkit/Application.h"
#include "toolkit/Form.h"

// The system's headers after the library's, whose names their macros would clash with.
#include "win32/Win32Peers.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

class TScriptsForm : public TForm {
    PUBLISHED_CLASS()

public:
    using TForm::TForm;
};

constinit const TClassInfo TScriptsForm::classInfo{
    "TScriptsForm", &TForm::classInfo, nullptr, {}, {}, {}};

namespace {

TScriptsForm* ScriptsForm = nullptr;

constexpr const char* kLabels[] = {"Cyrillic",      "CyrillicMissing", "Arabic",
                                   "ArabicMissing", "Hebrew",          "HebrewMissing"};

TControl& Label(const char* name) {
    return dynamic_cast<TControl&>(*ScriptsForm->FindComponent(name));
}

HWND HandleOf(const TControl& control) {
    return dynamic_cast<win32::ControlPeer&>(*control.Peer()).Handle();
}

HFONT FontOf(const TControl& control) {
    return reinterpret_cast<HFONT>(SendMessageW(HandleOf(control), WM_GETFONT, 0, 0));
}

// The fonts the labels had other than the form's, to be found freed at the end.
std::set<HFONT> fallbacks;

void Report(std::FILE* out, const char* stage) {
    Application->ProcessMessages();
    HDC dc = CreateCompatibleDC(nullptr);
    for (const char* name : kLabels) {
        const TControl& label = Label(name);
        HFONT font = FontOf(label);
        if (font != win32::FontHandle(label.Font())) fallbacks.insert(font);
        std::wstring caption = win32::Wide(label.Caption());
        HGDIOBJ old = SelectObject(dc, font);
        std::vector<WORD> glyphs(caption.size());
        GetGlyphIndicesW(dc, caption.c_str(), static_cast<int>(caption.size()), glyphs.data(),
                         GGI_MARK_NONEXISTING_GLYPHS);
        auto missing = std::count(glyphs.begin(), glyphs.end(), 0xFFFF);
        LOGFONTW logical{};
        GetObjectW(font, sizeof logical, &logical);
        std::fprintf(out, "%s %s %s %ld\n", stage, name,
                     missing == 0                                            ? "all"
                     : missing == static_cast<std::ptrdiff_t>(glyphs.size()) ? "none"
                                                                             : "some",
                     logical.lfHeight);
        SelectObject(dc, old);
    }
    DeleteDC(dc);
    for (const char* name : {"Cyrillic", "Arabic", "Hebrew"}) {
        const TControl& label = Label(name);
        TExtent measured = win32::MeasureText(label.Font(), label.Caption());
        std::wstring caption = win32::Wide(label.Caption());
        HDC window = GetDC(HandleOf(label));
        HGDIOBJ old = SelectObject(window, FontOf(label));
        RECT drawn{0, 0, 0, 0};
        DrawTextW(window, caption.c_str(), static_cast<int>(caption.size()), &drawn,
                  DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
        SelectObject(window, old);
        ReleaseDC(HandleOf(label), window);
        bool same = measured.width == drawn.right && measured.height == drawn.bottom;
        std::fprintf(out, "measured %s %s\n", name, same ? "same" : "differs");
    }
}

int ReportChanges(const char* path) {
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return 2;
    ScriptsForm->Show();
    Report(out, "shown");
    Label("Cyrillic").SetCaption("مرحبا");
    Label("Arabic").SetCaption("Arabic");
    Label("Hebrew").SetCaption("Hebrew שלום");
    Report(out, "renamed");
    ScriptsForm->ScaleToPixelsPerInch(ScriptsForm->PixelsPerInch() * 2);
    Report(out, "scaled");
    delete &Label("Hebrew");
    delete ScriptsForm;
    int left = 0;
    for (HFONT font : fallbacks)
        if (GetObjectType(font) != 0) ++left;
    std::fprintf(out, "fonts left %d\n", left);
    return std::fclose(out) == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    Application->Initialize();
    Application->CreateForm(ScriptsForm);
    if (argc > 1) return ReportChanges(argv[1]);
    Application->Run();
}
