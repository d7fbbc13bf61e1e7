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

// Each script's label, above its label of as many characters that no font has.
constexpr const char* kScripts[] = {"Cyrillic", "Arabic",  "Hebrew",
                                    "Japanese", "Chinese", "Korean"};

TControl& Label(const std::string& name) {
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

// How many of the caption's glyphs the label's window has in its font: all, some or none.
const char* Glyphs(const TControl& label, HDC dc) {
    std::wstring caption = win32::Wide(label.Caption());
    HGDIOBJ old = SelectObject(dc, FontOf(label));
    std::vector<WORD> glyphs(caption.size());
    GetGlyphIndicesW(dc, caption.c_str(), static_cast<int>(caption.size()), glyphs.data(),
                     GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, old);
    auto missing = static_cast<std::size_t>(std::count(glyphs.begin(), glyphs.end(), 0xFFFF));
    return missing == 0 ? "all" : missing == glyphs.size() ? "none" : "some";
}

// Whether the library measures the caption as the window draws it.
bool MeasuredAsDrawn(const TControl& label) {
    TExtent measured = win32::MeasureText(label.Font(), label.Caption());
    std::wstring caption = win32::Wide(label.Caption());
    HDC dc = GetDC(HandleOf(label));
    HGDIOBJ old = SelectObject(dc, FontOf(label));
    RECT drawn{0, 0, 0, 0};
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &drawn,
              DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
    SelectObject(dc, old);
    ReleaseDC(HandleOf(label), dc);
    return measured.width == drawn.right && measured.height == drawn.bottom;
}

void Report(std::FILE* out, const char* stage) {
    Application->ProcessMessages();
    HDC dc = CreateCompatibleDC(nullptr);
    for (std::string script : kScripts)
        for (const std::string& name : {script, script + "Missing"}) {
            const TControl& label = Label(name);
            HFONT font = FontOf(label);
            if (font != win32::FontHandle(label.Font())) fallbacks.insert(font);
            LOGFONTW logical{};
            GetObjectW(font, sizeof logical, &logical);
            std::fprintf(out, "%s %s %s %ld\n", stage, name.c_str(), Glyphs(label, dc),
                         logical.lfHeight);
        }
    DeleteDC(dc);
    for (const char* script : kScripts)
        std::fprintf(out, "measured %s %s\n", script,
                     MeasuredAsDrawn(Label(script)) ? "same" : "differs");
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
