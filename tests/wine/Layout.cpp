// The program's own forms, reported as the system has them: each window's rectangle, its client
// area on the screen, its resolution, and each control's bounds in its window's client area, one
// line each ("start showform2 81 54 75 25"). The Wine tests see the screen through X, where the
// controls inside a window are not windows of their own; this tells them what is inside.
//
//   layout.exe DPI   reports the forms as they open ("start ..."), then tells Form1 that it is
//                    now on a monitor of DPI with the rectangle a system would suggest, and
//                    reports again ("moved ..."); then the message box as it would open.
#include "Unit1.h"
#include "Unit2.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"

// The system's headers after the library's, whose names their macros would clash with.
#include "win32/Dpi.h"
#include "win32/Win32Peers.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

HWND HandleOf(const TControl& control) {
    auto* peer = dynamic_cast<win32::ControlPeer*>(control.Peer());
    return peer ? peer->Handle() : nullptr;
}

void Line(const std::string& stage, const std::string& name, long x, long y, long w, long h) {
    std::printf("%s %s %ld %ld %ld %ld\n", stage.c_str(), name.c_str(), x, y, w, h);
}

int FontHeight(HWND window) {
    LOGFONTW font{};
    auto handle = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    if (!handle || !GetObjectW(handle, sizeof font, &font)) return 0;
    return static_cast<int>(font.lfHeight);
}

void ReportForm(const std::string& stage, TForm& form) {
    HWND window = HandleOf(form);
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    std::string name = form.Name();
    Line(stage, name + ".window", outer.left, outer.top, outer.right - outer.left,
         outer.bottom - outer.top);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    Line(stage, name + ".client", origin.x, origin.y, client.right, client.bottom);
    Line(stage, name + ".dpi", win32::dpi::ForWindow(window), form.PixelsPerInch(), 0, 0);
    // The frame the library reckons with, at the form's resolution (to say why, on a failure).
    TFrameExtents frame = win32::FrameExtentsFor(form);
    Line(stage, name + ".frame", frame.left, frame.top, frame.right, frame.bottom);
    frame = win32::FrameExtentsAt(form, 96);
    Line(stage, name + ".frame96", frame.left, frame.top, frame.right, frame.bottom);
    for (TControl* control : form.Controls()) {
        HWND child = HandleOf(*control);
        if (!child) continue;
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        Line(stage, control->Name(), r.left, r.top, r.right - r.left, r.bottom - r.top);
        Line(stage, control->Name() + ".font", FontHeight(child), 0, 0, 0);
        auto* bar = dynamic_cast<TToolBar*>(control);
        if (!bar) continue;
        // The bar's buttons as the bar lays them out, in the form's client area like the rest.
        std::vector<TToolButton*> buttons = bar->Buttons();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            RECT b{};
            SendMessageW(child, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&b));
            MapWindowPoints(child, window, reinterpret_cast<POINT*>(&b), 2);
            Line(stage, buttons[i]->Name(), b.left, b.top, b.right - b.left, b.bottom - b.top);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    int moveTo = argc == 2 ? std::atoi(argv[1]) : 0;
    if (moveTo <= 0) {
        std::fprintf(stderr, "usage: layout DPI\n");
        return 2;
    }
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Form1->Show();
    Form2->Show();
    Application->ProcessMessages();
    ReportForm("start", *Form1);
    ReportForm("start", *Form2);

    // What a system sends a window dragged onto another monitor: the new resolution, and the
    // window's rectangle there, the same size in inches.
    HWND window = HandleOf(*Form1);
    RECT now;
    GetWindowRect(window, &now);
    int from = win32::dpi::ForWindow(window);
    RECT suggested{100, 80, 100 + MulDiv(now.right - now.left, moveTo, from),
                   80 + MulDiv(now.bottom - now.top, moveTo, from)};
    Line("moved", "Form1.suggested", suggested.left, suggested.top,
         suggested.right - suggested.left, suggested.bottom - suggested.top);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(moveTo, moveTo),
                 reinterpret_cast<LPARAM>(&suggested));
    // Under a window manager the move is carried out in the manager's time, and a report of the
    // place it gave the window at first may come in before (Wine follows it meanwhile).
    for (DWORD end = GetTickCount() + 10000; GetTickCount() < end;) {
        Application->ProcessMessages();
        RECT r;
        GetWindowRect(window, &r);
        if (EqualRect(&r, &suggested)) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    ReportForm("moved", *Form1);

    std::unique_ptr<TForm> box = CreateMessageDialog("form1");
    TControl* ok = box->Controls().back();
    Line("box", "OK", ok->Left(), ok->Top(), ok->Width(), ok->Height());
    Line("box", "font", box->Font().Height(), box->PixelsPerInch(), 0, 0);
    std::fflush(stdout);
    return 0;
}
