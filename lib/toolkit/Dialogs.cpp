#include "toolkit/Dialogs.h"

#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/Desktop.h"
#include "toolkit/Form.h"
#include "toolkit/Label.h"

#include <algorithm>
#include <memory>

namespace {

// The box is laid out in pixels at 96 dpi and scaled to the screen.
constexpr int kMargin = 12;
constexpr int kGap = 14;
constexpr int kBottom = 10;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kMinClientWidth = 120;
constexpr int kCaptionRoom = 140;

} // namespace

std::unique_ptr<TForm> CreateMessageDialog(const std::string& text) {
    IDesktop* desktop = CurrentDesktop();
    if (!desktop) return nullptr;
    int ppi = desktop->PixelsPerInch();
    auto px = [ppi](int v) { return MulDiv(v, ppi, 96); };

    // Owned here, not by the application: the box goes as soon as it is dismissed.
    auto box = std::make_unique<TForm>(nullptr);
    box->SetCaption(Application ? Application->Title() : std::string());
    box->SetBorderStyle(TFormBorderStyle::bsDialog);
    box->SetAlert(true);
    box->SetPixelsPerInch(ppi);
    box->Font().SetHeight(px(box->Font().Height()));

    auto* label = new TLabel(box.get());
    label->SetParent(box.get());
    label->SetCaption(text);
    TExtent textSize = desktop->TextExtent(box->Font(), text);

    auto* ok = new TButton(box.get());
    ok->SetParent(box.get());
    ok->SetCaption("OK");
    ok->SetDefault(true);
    ok->SetCancel(true);
    ok->SetModalResult(mrOk);

    int buttonWidth = px(kButtonWidth), buttonHeight = px(kButtonHeight);
    // Wide enough for the caption in the title bar too, beside the close box.
    int captionWidth = desktop->TextExtent(box->Font(), box->Caption()).width + px(kCaptionRoom);
    int clientWidth = std::max({textSize.width + 2 * px(kMargin), buttonWidth + 2 * px(kMargin),
                                px(kMinClientWidth), captionWidth});
    int clientHeight = px(kMargin) + textSize.height + px(kGap) + buttonHeight + px(kBottom);
    label->SetBounds(px(kMargin), px(kMargin), textSize.width, textSize.height);
    ok->SetBounds((clientWidth - buttonWidth) / 2, px(kMargin) + textSize.height + px(kGap),
                  buttonWidth, buttonHeight);
    box->SetClientSize(clientWidth, clientHeight);

    // Left, Top, Width and Height are the outer frame, so this centres what the user sees: on
    // the monitor of the form the user works in, or on the whole screen when there is none.
    TForm* active = Application ? Application->ActiveForm() : nullptr;
    TExtent screen = desktop->ScreenSize();
    TRect area =
        active
            ? desktop->MonitorOf({active->Left(), active->Top(), active->Width(), active->Height()})
            : TRect{0, 0, screen.width, screen.height};
    box->CentreIn(area);
    return box;
}

namespace {

void ShowBox(const std::string& text) {
    std::unique_ptr<TForm> box = CreateMessageDialog(text);
    if (!box) {
        // No screen to show a box on: the text goes to stderr.
        PrintError(text);
        return;
    }
    box->ShowModal();
}

} // namespace

void ShowMessage(const std::string& text) {
    ShowBox(text);
}

void ShowException(const std::string& message) {
    ShowBox(message);
}
