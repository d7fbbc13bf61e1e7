#include "toolkit/Form.h"

#include "toolkit/AccessibleEvents.h"
#include "toolkit/Button.h"

#include <algorithm>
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

namespace {
constinit IFormHost* host = nullptr;

// What a running modal loop puts back when it ends. Loops nest: each keeps its record on its own
// stack frame, linked to the loop around it. A handler may free forms while a loop runs; a form
// that goes takes itself out of every record (~TForm), so no loop touches it afterwards.
struct ModalRecord {
    TForm* form;                  // shown modally; null once freed
    TForm* previous;              // the form active before, brought back to the front afterwards
    std::vector<TForm*> disabled; // the forms it blocked, to take input again afterwards
    ModalRecord* outer;

    void Forget(const TForm& gone) {
        if (form == &gone) form = nullptr;
        if (previous == &gone) previous = nullptr;
        std::erase(disabled, &gone);
    }
};
constinit ModalRecord* innermostModal = nullptr;
} // namespace

IFormHost* TForm::Host() {
    return host;
}
void TForm::SetHost(IFormHost* h) {
    host = h;
}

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
    if (!owner) Unowned().push_back(this);
}

TForm::~TForm() {
    // The components go while the form is still a form: their peers live inside its peer.
    DestroyComponents();
    if (host) host->FormDestroyed(*this);
    std::erase(Unowned(), this);
    for (ModalRecord* record = innermostModal; record; record = record->outer)
        record->Forget(*this);
}

std::vector<TForm*>& TForm::Unowned() {
    static std::vector<TForm*> forms;
    return forms;
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    if (style == borderStyle_) return;
    borderStyle_ = style;
    Changed(TControlChange::Appearance);
}

void TForm::SetVisible(bool visible) {
    if (visible) PeerNeeded();
    TWinControl::SetVisible(visible);
}

void TForm::PeerNeeded() {
    if (HasPeer()) return;
    ApplyPendingScale();
    TWinControl::PeerNeeded();
}

void TForm::Show() {
    SetVisible(true);
    Changed(TControlChange::BringToFront);
}

void TForm::Close() {
    if (modal_) {
        modalResult_ = mrCancel;
    } else if (host && host->MainForm() == this) {
        host->Terminate();
    } else {
        Hide();
    }
}

int TForm::ShowModal() {
    if (modal_ || Visible()) throw EInvalidOperation("cannot make a visible window modal");
    ModalRecord record{this, host ? host->ActiveForm() : nullptr, {}, innermostModal};
    // Every other form stops taking input until this one is dismissed.
    if (host)
        for (TForm* f : host->Forms())
            if (f != this && f->Enabled()) {
                f->SetEnabled(false);
                record.disabled.push_back(f);
            }
    struct Restore {
        ModalRecord& record;
        ~Restore() {
            if (TForm* form = record.form) {
                form->Hide();
                form->modal_ = false;
            }
            innermostModal = record.outer;
            for (TForm* f : record.disabled)
                f->SetEnabled(true);
            if (TForm* previous = record.previous; previous && previous->Visible())
                previous->Changed(TControlChange::BringToFront);
        }
    } restore{record};

    modal_ = true;
    innermostModal = &record;
    modalResult_ = 0;
    Show();
    // From here on `this` may be freed by a handler: only the record says whether it is still
    // there.
    while (record.form && modalResult_ == 0) {
        if (!host || host->Terminated()) {
            modalResult_ = mrCancel;
            break;
        }
        host->HandleMessage();
    }
    return record.form ? modalResult_ : mrCancel;
}

bool TForm::DialogKey(TDialogKey key, TModifierKeys held, TWinControl* focused) {
    // Only a control on this form counts: the focus may sit in another window.
    if (focused && GetParentForm(*focused) != this) focused = nullptr;
    // Ctrl+Tab still moves: it is how the focus leaves a control that takes Tab itself.
    bool command = held.ctrl || held.alt || held.meta;
    switch (key) {
    case TDialogKey::Tab:
        if (TWinControl* next = FindNextControl(focused, !held.shift)) next->SetFocus();
        return true;
    case TDialogKey::Enter: {
        if (command) return false;
        auto* target = dynamic_cast<TButton*>(focused);
        if (!target) target = FindButton(*this, TButtonRole::Default);
        if (!target) return false;
        target->Click();
        return true;
    }
    case TDialogKey::Escape:
        if (command) return false;
        if (TButton* cancel = FindButton(*this, TButtonRole::Cancel)) cancel->Click();
        return true;
    }
    return false;
}

void TForm::Activated() {
    if (Blocked()) {
        // As a click on a window behind a message box brings the box back to the front.
        TForm* modal = innermostModal ? innermostModal->form : nullptr;
        if (modal && modal != this && modal->Visible())
            modal->Changed(TControlChange::BringToFront);
        return;
    }
    if (host) host->SetActiveForm(this);
}

void TForm::ControlFocused(TWinControl& control) {
    if (&control != this && GetParentForm(control) == this) lastFocused_ = &control;
    bool active = host && host->ActiveForm() == this;
    HeldAccessibleFocus() = active ? nullptr : &control;
    if (active) NotifyAccessible(control, TAccessibleEvent::Focused);
}

void TForm::TellHeldFocus() {
    TControl* held = HeldAccessibleFocus();
    if (!held || GetParentForm(*held) != this) return;
    HeldAccessibleFocus() = nullptr;
    NotifyAccessible(*held, TAccessibleEvent::Focused);
}

TWinControl* TForm::FocusOnActivation() const {
    if (lastFocused_ && lastFocused_->CanFocus()) return lastFocused_;
    return FindNextControl(nullptr, true);
}

void TForm::ControlLeaving(TControl& control) {
    for (TControl* c = lastFocused_; c; c = c->Parent())
        if (c == &control) {
            lastFocused_ = nullptr;
            break;
        }
    TWinControl::ControlLeaving(control);
}

void TForm::CloseRequested() {
    if (!Blocked()) Close();
}

TForm* TForm::ModalOwner() const {
    if (!host) return nullptr;
    for (TForm* candidate : {host->ActiveForm(), host->MainForm()})
        if (candidate && candidate != this && candidate->Visible()) return candidate;
    return nullptr;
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

void TForm::FrameChanged(const TFrameExtents& frame, bool settled) {
    SizedBy sizedBy = sizedBy_;
    if (settled) sizedBy_ = SizedBy::Outer;
    // The frame it was sized with: a zero frame can be true (undecorated, tiled).
    if (frame == sizedWith_) return;
    if (sizedBy == SizedBy::Scaled) {
        TExtent client = ClientFromOrigin(pixelsPerInch_, frame);
        SetBounds(left_, top_, client.width + frame.Width(), client.height + frame.Height());
    } else if (sizedBy == SizedBy::Client) {
        int width = width_ - sizedWith_.Width() + frame.Width();
        int height = height_ - sizedWith_.Height() + frame.Height();
        SetBounds(left_, top_, width, height);
    }
    if (sizedBy != SizedBy::Outer && centredIn_) CentreIn(*centredIn_);
    sizedWith_ = frame;
}

void TForm::CentreIn(const TRect& area) {
    centredIn_ = area;
    SetBounds(area.left + (area.width - width_) / 2, area.top + (area.height - height_) / 2, width_,
              height_);
}

// The client area scales, the frame around it does not: the stored size is the outer one, so
// the frame comes off before scaling and goes back on after.
void TForm::Loaded() {
    TWinControl::Loaded();
    scalePending_ = true;
    // Scaled now if a desktop is there already; else when the form first needs its peer.
    if (DesktopMade()) ApplyPendingScale();
}

void TForm::ApplyPendingScale() {
    if (!scalePending_ || Parent()) return;
    if (IDesktop* desktop = CurrentDesktop()) {
        scalePending_ = false;
        ScaleTo(*desktop);
    }
}

void TForm::ScaleTo(IDesktop& desktop) {
    sizeOrigin_ = {{width_, height_}, pixelsPerInch_, true};
    int screen = desktop.FormPixelsPerInch(*this);
    if (screen == pixelsPerInch_ || screen <= 0 || pixelsPerInch_ <= 0) return;
    TFrameExtents frame = desktop.FrameExtentsAt(*this, screen);
    TExtent client = ClientFromOrigin(screen, desktop.FrameExtentsAt(*this, pixelsPerInch_));
    sizedBy_ = SizedBy::Scaled;
    sizedWith_ = frame;
    SetBounds(left_, top_, client.width + frame.Width(), client.height + frame.Height());
    ChangeScale(screen, pixelsPerInch_);
    pixelsPerInch_ = screen;
}

TExtent TForm::ClientFromOrigin(int ppi, const TFrameExtents& originFrame) const {
    const SizeOrigin& o = sizeOrigin_;
    TExtent client = o.size;
    if (o.outer)
        client = {client.width - originFrame.Width(), client.height - originFrame.Height()};
    return {MulDiv(client.width, ppi, o.ppi), MulDiv(client.height, ppi, o.ppi)};
}

bool TForm::AtOrigin(const TFrameExtents& frame) const {
    return sizeOrigin_.ppi > 0 && ClientFromOrigin(pixelsPerInch_, frame) ==
                                      TExtent{width_ - frame.Width(), height_ - frame.Height()};
}

// Moved to a monitor of another resolution: the contents and the font follow it. The desktop
// places the window itself, where the system suggests.
void TForm::ScaleToPixelsPerInch(int ppi) {
    if (ppi == pixelsPerInch_ || ppi <= 0 || pixelsPerInch_ <= 0) return;
    int from = pixelsPerInch_;
    pixelsPerInch_ = ppi;
    ChangeScale(ppi, from);
}

void TForm::ScaleInPlace(int ppi) {
    if (scalePending_) return ApplyPendingScale(); // never scaled yet: from the definition
    if (ppi == pixelsPerInch_ || ppi <= 0 || pixelsPerInch_ <= 0) return;
    IDesktop* desktop = CurrentDesktop();
    TFrameExtents frame = desktop ? desktop->FrameExtents(*this) : TFrameExtents{};
    // A size the origin does not give was set by other hands (the user's, the program's): from
    // now on it is the origin.
    if (!AtOrigin(sizedWith_))
        sizeOrigin_ = {{width_ - frame.Width(), height_ - frame.Height()}, pixelsPerInch_, false};
    TExtent scaled = ClientFromOrigin(ppi, frame);
    SetBounds(left_, top_, scaled.width + frame.Width(), scaled.height + frame.Height());
    // Worked out again should the frame turn out other than the desktop says.
    sizedBy_ = SizedBy::Scaled;
    sizedWith_ = frame;
    ScaleToPixelsPerInch(ppi);
    if (centredIn_) CentreIn(*centredIn_);
}

// A form keeps its place on the screen; its font and its contents grow or shrink. The desktop
// scales the client area, since only it knows how thick the frame is.
void TForm::ChangeScale(int m, int d) {
    if (m == d) return;
    TScaleOrigin<int> origin = fontOrigin_.Or(font_.Height(), d);
    font_.SetHeight(MulDiv(origin.value, m, origin.ppi));
    fontOrigin_ = origin; // the change told forgot it, but this was scaling
    for (TControl* c : Controls())
        c->ChangeScale(m, d);
    Realign();
}

void TForm::FontChanged(TObject*) {
    fontOrigin_.ppi = 0;
    Changed(TControlChange::Appearance);
}

void ScaleFormsToDesktop(IDesktop& desktop) {
    std::vector<TForm*> forms = TForm::UnownedForms();
    if (IFormHost* host = TForm::Host()) {
        std::vector<TForm*> owned = host->Forms();
        forms.insert(forms.end(), owned.begin(), owned.end());
    }
    for (TForm* form : forms) {
        if (form->Parent()) continue; // scaled with the form it sits in
        int ppi = desktop.FormPixelsPerInch(*form);
        if (desktop.HoldsSize(*form))
            form->ScaleToPixelsPerInch(ppi);
        else
            form->ScaleInPlace(ppi);
    }
}

TForm* GetParentForm(const TControl& control) {
    const TControl* c = &control;
    while (c->Parent())
        c = c->Parent();
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}
