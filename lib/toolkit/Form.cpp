#include "toolkit/Form.h"

#include "toolkit/Application.h"
#include "toolkit/Reader.h"

#include <utility>

namespace {
constexpr IdentEntry<TFormBorderStyle> borderStyleIdents[] = {
    {"bsSizeable", TFormBorderStyle::bsSizeable},
    {"bsDialog", TFormBorderStyle::bsDialog},
};

constexpr PropertyInfo properties[] = {
    Property<&TForm::SetBorderStyle>("BorderStyle"),
    Property<&TForm::SetColor>("Color"),
    SubObject<static_cast<TFont& (TForm::*)()>(&TForm::Font)>("Font"),
    Property<&TForm::SetOldCreateOrder>("OldCreateOrder"),
    Property<&TForm::SetPixelsPerInch>("PixelsPerInch"),
    Property<&TForm::SetTextHeight>("TextHeight"),
    Event<&TForm::OnCreate>("OnCreate"),
};
} // namespace

constinit const TClassInfo TForm::classInfo{"TForm", &TWinControl::classInfo, nullptr, properties};

TFormBorderStyle FromValue(const def::Value& value, std::type_identity<TFormBorderStyle>) {
    return IdentFromValue<TFormBorderStyle>(value, borderStyleIdents,
                                            "a border style such as bsSizeable");
}

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    visible_ = false;
    width_ = 320;
    height_ = 240;
    font_.OnChange = Bind<&TForm::FontChanged>(this);
}

TForm::~TForm() {
    // The components go while the form is still a form: their peers live inside its peer.
    DestroyComponents();
    if (Application && Application->MainForm() == this) Application->ClearMainForm();
    if (Application && Application->ActiveForm() == this) Application->SetActiveForm(nullptr);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    if (style == borderStyle_) return;
    borderStyle_ = style;
    Changed(TControlChange::Appearance);
}

void TForm::ReadDefinition(TForm& form) {
    ReadComponentResource(form);
    form.OnCreate(&form);
}

void TForm::SetVisible(bool visible) {
    if (visible) HandleNeeded();
    TWinControl::SetVisible(visible);
}

void TForm::Show() {
    SetVisible(true);
    Changed(TControlChange::BringToFront);
}

void TForm::Close() {
    if (modal_) {
        modalResult_ = mrCancel;
    } else if (Application && Application->MainForm() == this) {
        Application->Terminate();
    } else {
        Hide();
    }
}

int TForm::ShowModal() {
    if (modal_ || Visible()) throw EInvalidOperation("cannot make a visible window modal");
    TForm* previous = Application ? Application->ActiveForm() : nullptr;
    // Every other form stops taking input until this one is dismissed.
    std::vector<TForm*> disabled;
    if (Application)
        for (TComponent* c : Application->Components())
            if (auto* f = dynamic_cast<TForm*>(c); f && f != this && f->Enabled()) {
                f->SetEnabled(false);
                disabled.push_back(f);
            }
    struct Restore {
        TForm& form;
        std::vector<TForm*>& disabled;
        TForm* previous;
        ~Restore() {
            form.Hide();
            form.modal_ = false;
            for (TForm* f : disabled)
                f->SetEnabled(true);
            if (previous && previous->Visible()) previous->Changed(TControlChange::BringToFront);
        }
    } restore{*this, disabled, previous};

    modal_ = true;
    modalResult_ = 0;
    Show();
    while (modalResult_ == 0) {
        if (!Application || Application->Terminated()) {
            modalResult_ = mrCancel;
            break;
        }
        Application->HandleMessage();
    }
    return modalResult_;
}

void TForm::SetClientArea(int width, int height) {
    if (width == clientWidth_ && height == clientHeight_) return;
    clientWidth_ = width;
    clientHeight_ = height;
    Realign();
}

void TForm::SetClientSize(int width, int height) {
    TFrameExtents frame;
    if (IDesktop* desktop = CurrentDesktop()) frame = desktop->FrameExtents(*this);
    SetBounds(left_, top_, width + frame.Width(), height + frame.Height());
    sizedBy_ = SizedBy::Client;
    sizedWith_ = frame;
}

void TForm::FrameChanged(const TFrameExtents& frame) {
    SizedBy sizedBy = std::exchange(sizedBy_, SizedBy::Outer);
    if (frame == sizedWith_) return;
    if (sizedBy == SizedBy::Scaled) {
        int clientWidth = MulDiv(storedWidth_ - frame.Width(), pixelsPerInch_, scaledFrom_);
        int clientHeight = MulDiv(storedHeight_ - frame.Height(), pixelsPerInch_, scaledFrom_);
        SetBounds(left_, top_, clientWidth + frame.Width(), clientHeight + frame.Height());
    } else if (sizedBy == SizedBy::Client) {
        int width = width_ - sizedWith_.Width() + frame.Width();
        int height = height_ - sizedWith_.Height() + frame.Height();
        SetBounds(left_, top_, width, height);
        if (centredIn_) CentreIn(*centredIn_);
    }
    sizedWith_ = frame;
}

void TForm::CentreIn(const TRect& area) {
    centredIn_ = area;
    SetBounds(area.left + (area.width - width_) / 2, area.top + (area.height - height_) / 2,
              width_, height_);
}

// The client area scales, the frame around it does not: the stored size is the outer one, so
// the frame comes off before scaling and goes back on after.
void TForm::Loaded() {
    TWinControl::Loaded();
    IDesktop* desktop = CurrentDesktop();
    if (!desktop) return;
    int screen = desktop->PixelsPerInch();
    if (screen == pixelsPerInch_ || screen <= 0 || pixelsPerInch_ <= 0) return;
    TFrameExtents frame = desktop->FrameExtents(*this);
    int clientWidth = MulDiv(width_ - frame.Width(), screen, pixelsPerInch_);
    int clientHeight = MulDiv(height_ - frame.Height(), screen, pixelsPerInch_);
    sizedBy_ = SizedBy::Scaled;
    sizedWith_ = frame;
    storedWidth_ = width_;
    storedHeight_ = height_;
    scaledFrom_ = pixelsPerInch_;
    SetBounds(left_, top_, clientWidth + frame.Width(), clientHeight + frame.Height());
    ChangeScale(screen, pixelsPerInch_);
    pixelsPerInch_ = screen;
}

// A form keeps its place on the screen; its font and its contents grow or shrink. The desktop
// scales the client area, since only it knows how thick the frame is.
void TForm::ChangeScale(int m, int d) {
    if (m == d) return;
    font_.SetHeight(MulDiv(font_.Height(), m, d));
    for (TControl* c : Controls())
        c->ChangeScale(m, d);
    Realign();
}

void TForm::FontChanged(TObject*) {
    Changed(TControlChange::Appearance);
}

TForm* GetParentForm(const TControl& control) {
    const TControl* c = &control;
    while (c->Parent())
        c = c->Parent();
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}
