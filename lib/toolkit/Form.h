// TForm: a top-level window. Forms made from a class with a window definition read it as part of
// their creation (TForm::Create, TApplication::CreateForm); a plain `new TForm(owner)` is empty.
#pragma once

#include "toolkit/Control.h"

#include <optional>

class TButton;

// What forms ask of the application above them. The application installs itself here, so that
// forms do not depend on the layer above them.
class IFormHost {
public:
    virtual TForm* MainForm() const = 0;
    virtual TForm* ActiveForm() const = 0;
    virtual void SetActiveForm(TForm* form) = 0;
    // The forms to block while a modal one is up.
    virtual std::vector<TForm*> Forms() const = 0;
    virtual void Terminate() = 0;
    virtual bool Terminated() const = 0;
    // Waits for the next event and dispatches it.
    virtual void HandleMessage() = 0;
    virtual void FormDestroyed(TForm& form) = 0;

protected:
    ~IFormHost() = default;
};

// Keys a form answers itself, whatever control has the focus.
enum class TDialogKey : std::uint8_t { Tab, Enter, Escape };

// The modifier keys held with a key.
struct TModifierKeys {
    bool shift = false, ctrl = false, alt = false, meta = false;
};

// The frame a form gets: sizeable with minimise and maximise boxes, or a fixed dialog frame.
enum class TFormBorderStyle : std::uint8_t { bsSizeable, bsDialog };
TFormBorderStyle FromValue(const def::Value& value, std::type_identity<TFormBorderStyle>);

class TForm : public TWinControl {
    PUBLISHED_CLASS()

public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Constructs a T and reads its class's window definition into it; on failure nothing is
    // left behind and the error propagates.
    template <class T> static T* Create(TComponent* owner);

    // Visible, then brought to the front and activated.
    void Show();
    void Hide() { SetVisible(false); }
    // A form gets its native window when it is first shown.
    void SetVisible(bool visible) override;
    // Ends the application for its main form, hides any other form, cancels a modal one.
    void Close();

    // What a desktop reports about the form's window. The rules are decided here, once for every
    // desktop; a desktop translates its events into these calls and draws the result.

    // A key the form answers before the focused control sees it: Tab moves the focus in tab
    // order (backwards with Shift), Enter clicks the focused push button or else the default
    // one, Escape the cancel button. Enter and Escape with Ctrl, Alt or Meta held are another
    // command than the plain key, so they click nothing and are left to others. `focused` is
    // the control that holds the keyboard focus, if any. True when the key was used; a plain
    // Escape always is, since it never closes a form by itself.
    bool DialogKey(TDialogKey key, TModifierKeys held, TWinControl* focused);
    // The window was activated: the form becomes the application's active form. A form blocked
    // by a modal one passes the activation on to that one instead.
    void Activated();
    // The keyboard focus arrived at `control` on this form: remembered, to give it back when the
    // form is activated again (FocusOnActivation). Assistive technology hears of it in
    // the order a user sees it: a window's activation first, then the focus inside it. The
    // desktop may move the focus before it says the window is active (the X server hands the
    // keyboard to the window under the pointer when the focused one goes, before the window
    // manager activates any), so a focus in a form that is not the active one is held and told
    // right after that form's activation; a later focus anywhere replaces it.
    void ControlFocused(TWinControl& control);
    // Where the keyboard focus goes when the window gets it: the control that had it last if it
    // can still take it, else the first tab stop, else null: the form itself keeps it.
    TWinControl* FocusOnActivation() const;
    // The user asked to close the window (its close box, the window manager's keys). A form
    // blocked by a modal one ignores it.
    void CloseRequested();
    // Blocked by a modal form: the window takes no input at all.
    bool Blocked() const { return !Enabled(); }
    // The form a modal form's window belongs to, staying above it: the active form, else the
    // main form; only a shown one, never the modal form itself; null when there is none.
    TForm* ModalOwner() const;

    // Shows the form modally and returns its modal result once it is set. Handlers may free
    // forms while it runs, this one too: then it returns mrCancel and touches the form no more.
    int ShowModal();
    bool Modal() const { return modal_; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);

    // A message box: a form that tells the user something and waits for the answer. Assistive
    // technology announces it as an alert, so that its text is read as it opens; any other
    // form shown modally is a dialog.
    bool Alert() const { return alert_; }
    void SetAlert(bool alert) { alert_ = alert; }

    TFont& Font() { return font_; }
    const TFont& Font() const override { return font_; }

    // Kept for definitions that carry it; this library always fires OnCreate after the whole
    // definition is read, so nothing reads it.
    bool OldCreateOrder() const { return oldCreateOrder_; }
    void SetOldCreateOrder(bool value) { oldCreateOrder_ = value; }
    // The resolution the form was laid out at; it is scaled to the screen's when read.
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int ppi) { pixelsPerInch_ = ppi; }
    // Rescales the contents and the font from the current resolution to `ppi`; the form's own
    // bounds are the desktop's to set.
    void ScaleToPixelsPerInch(int ppi);
    // The same, and the client area with them, from the size it had before it was first scaled
    // (or its last size by other hands); the outer frame's top-left corner stays, and a form
    // centred in an area is centred there again.
    void ScaleInPlace(int ppi);
    // The designer's text height, kept as read: scaling goes by PixelsPerInch alone.
    int TextHeight() const { return textHeight_; }
    void SetTextHeight(int height) { textHeight_ = height; }

    // The inside of the frame. Until a desktop says how thick its frame is, the whole form.
    int ClientWidth() const override { return clientWidth_ >= 0 ? clientWidth_ : width_; }
    int ClientHeight() const override { return clientHeight_ >= 0 ? clientHeight_ : height_; }
    // Told by the desktop when the client area changes.
    void SetClientArea(int width, int height);
    // Sizes the form so that its client area is width x height, frame included in Width/Height.
    void SetClientSize(int width, int height);
    // Told by the desktop when it learns the frame after the size was worked out (some window
    // managers report their frame only once the window is up, some change it with the desktop's
    // resolution, after the form has rescaled): if it is another, a scaled form works its client
    // area out again from its size origin; a form sized by its client area keeps that; any other
    // form keeps its outer frame. A form centred in an area stays centred. An early word (a
    // window manager's answer before the window is up, `settled` false) may be wrong: the next
    // frame told works the size out once more; after a settled one, only a rescale does.
    void FrameChanged(const TFrameExtents& frame, bool settled = true);
    // Places the form's outer frame in the middle of `area`, and keeps it there should the frame
    // turn out other than the desktop said.
    void CentreIn(const TRect& area);

    // Runs once the form is complete (after its definition, when it has one).
    TNotifyEvent OnCreate;

    void Loaded() override;
    void ChangeScale(int m, int d) override;
    void PeerNeeded() override;
    TPeerKind PeerKind() const override {
        return Parent() ? TPeerKind::Container : TPeerKind::Form;
    }

    // The application, when there is one.
    static IFormHost* Host();
    static void SetHost(IFormHost* host);

    // Forms made with no owner (message boxes), for whoever lists the application's windows.
    static const std::vector<TForm*>& UnownedForms() { return Unowned(); }

private:
    static std::vector<TForm*>& Unowned();
    // Reads the window definition named after the form's class into it, then runs OnCreate.
    // Defined in FormDefinition.cpp, not with the rest of the form: the reader creates the
    // controls by class name and a button hands its modal result to its form, so a form that read
    // its own definition would close a loop through them (scripts/check-layers).
    static void ReadDefinition(TForm& form);
    // Tells the focus held for this form, now that its activation has been told.
    void TellHeldFocus();
    void ControlLeaving(TControl& control) override;
    void ApplyPendingScale();
    void ScaleTo(IDesktop& desktop);
    // The client area the size origin gives at `ppi`, `originFrame` being the frame at the
    // origin's resolution.
    TExtent ClientFromOrigin(int ppi, const TFrameExtents& originFrame) const;
    // Whether the form is the size its origin gives, inside `frame`.
    bool AtOrigin(const TFrameExtents& frame) const;
    void FontChanged(TObject* sender);

    TFont font_;
    TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
    bool oldCreateOrder_ = false;
    bool alert_ = false;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    int clientWidth_ = -1, clientHeight_ = -1;
    // How the size was last worked out from the frame, to work it out again when that was wrong.
    enum class SizedBy : std::uint8_t { Outer, Scaled, Client };
    SizedBy sizedBy_ = SizedBy::Outer;
    TFrameExtents sizedWith_;
    // The size scaling starts from, and the resolution it was measured at (none until the form
    // is first scaled): the outer size the form had then, whose frame comes off at whatever
    // thickness the desktop gives it, or a client size set by other hands since.
    struct SizeOrigin {
        TExtent size;
        int ppi = 0;
        bool outer = true;
    };
    SizeOrigin sizeOrigin_;
    TScaleOrigin<int> fontOrigin_;
    std::optional<TRect> centredIn_;
    // The control that took the keyboard focus last; forgotten when it leaves the form.
    TWinControl* lastFocused_ = nullptr;
    bool modal_ = false;
    int modalResult_ = 0;
    // Read from a definition laid out at PixelsPerInch: scaled to the screen when the form
    // first meets the desktop (reading a definition opens no display).
    bool scalePending_ = false;

    friend class TApplication;
};

// The form a control sits on, or null.
TForm* GetParentForm(const TControl& control);

// The desktop's resolution changed while the program runs: every form, shown or hidden, is laid
// out anew at the resolution the desktop now gives it, in place, except that a form the desktop
// holds at a size of its own (maximised) keeps that size and scales only its contents.
void ScaleFormsToDesktop(IDesktop& desktop);

template <class T> T* TForm::Create(TComponent* owner) {
    static_assert(std::is_base_of_v<TForm, T>, "TForm::Create makes forms");
    T* form = new T(owner);
    try {
        ReadDefinition(*form);
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}
