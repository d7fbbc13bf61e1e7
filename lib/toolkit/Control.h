// Controls: components with a place on screen. TControl draws inside its parent; TWinControl can
// hold other controls and take the keyboard focus.
#pragma once

#include "toolkit/Component.h"
#include "toolkit/Desktop.h"
#include "toolkit/Graphics.h"

#include <memory>
#include <string>
#include <vector>

class TBasicAction;
class TWinControl;

// A measure as it was before it was first scaled (or last set by other hands), and the resolution
// it was taken at; no resolution until then. Every scaling starts from it rather than from the
// last result, so that going back to an earlier resolution restores the measure exactly.
template <class T> struct TScaleOrigin {
    T value{};
    int ppi = 0;
    // The origin, taken from `current` (measured at `ppi`) if there is none.
    const TScaleOrigin& Or(const T& current, int currentPpi) {
        if (!ppi) *this = {current, currentPpi};
        return *this;
    }
};

// What a modal form ends with; a button can carry one.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

enum class TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
TAlign FromValue(const def::Value& value, std::type_identity<TAlign>);

class TControl : public TComponent {
    PUBLISHED_CLASS()

public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    void SetParentComponent(TComponent* parent) override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // Whether the control shows its caption on screen. Tool bars, their buttons (no image list:
    // they show nothing but themselves) and plain containers do not; the caption still names
    // them for assistive technology.
    bool ShowsCaption() const;

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // The font the control draws with: its parent's, up to the form that owns one.
    virtual const TFont& Font() const;

    TBasicAction* Action() const { return action_; }
    void SetAction(TBasicAction* action);

    // Performs a click. A click handler of the control's own that is not the linked action's
    // execute handler wins: the control was given another job than its action's. Otherwise the
    // action executes (not while the control is designed), with the action as sender, so that a
    // handler shared by both runs once. With no action, the click handler runs.
    virtual void Click();
    TNotifyEvent OnClick;

    // True while the control is edited in a designer rather than run; a designed control does
    // not execute its action.
    bool Designing() const { return designing_; }
    void SetDesigning(bool designing) { designing_ = designing; }

    // Scales positions, sizes (and fonts, where a control has its own) from resolution d to m,
    // reckoned from what they were before the first scaling or the last change by other hands.
    virtual void ChangeScale(int m, int d);

    // The native counterpart, made on demand when a desktop is registered.
    IControlPeer* Peer() const { return peer_.get(); }
    // Which kind of peer the control gets; none for a control no desktop shows.
    virtual TPeerKind PeerKind() const { return TPeerKind::NoPeer; }
    bool HasPeer() const { return peer_ != nullptr; }
    virtual void PeerNeeded();
    virtual void DestroyPeer();

protected:
    void Changed(TControlChange what) {
        if (peer_) peer_->Changed(what);
    }

    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = TAlign::alNone;
    std::string caption_;
    bool visible_ = true;
    bool enabled_ = true;
    TColor color_ = clBtnFace;

private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    TBasicAction* action_ = nullptr;
    bool designing_ = false;
    std::unique_ptr<IControlPeer> peer_;
    TScaleOrigin<TRect> scaleOrigin_; // forgotten when the bounds are set other than by scaling
};

class TWinControl : public TControl {
    PUBLISHED_CLASS()

public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    // Child controls in the order they were parented.
    const std::vector<TControl*>& Controls() const { return controls_; }

    // Position in the parent's tab order; -1 until a parent gives it one.
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool stop) { tabStop_ = stop; }
    // The tab stops among the children, in tab order.
    std::vector<TWinControl*> TabList() const;

    // Whether the keyboard focus could go here now: visible and enabled, with every parent.
    bool CanFocus() const;
    // Gives the control the keyboard focus (through its peer; nothing without one).
    void SetFocus();
    bool Focused() const { return Peer() && Peer()->Focused(); }
    // The tab stop after (or before) `current` among all the controls inside this one, walking
    // each container's tab order depth first and wrapping around; null when there is none.
    // With `current` null, the first (or last) one.
    TWinControl* FindNextControl(TWinControl* current, bool forward) const;

    // The area children are laid out in; a form's is its inside, without the frame.
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    // Lays out the aligned children again, e.g. after the client area changed.
    virtual void Realign();
    // A control inside this one is leaving it, for another parent or for good: told up to the
    // form, which must forget it.
    virtual void ControlLeaving(TControl& control);

    void SetBounds(int left, int top, int width, int height) override;
    void ChangeScale(int m, int d) override;
    TPeerKind PeerKind() const override { return TPeerKind::Container; }
    void PeerNeeded() override;
    void DestroyPeer() override;
    void Loaded() override;

protected:
    // Moves a child without asking for another layout pass: for the parent's own layout.
    // Layouts add up sizes read from definitions, which can pass the range of int: they work
    // in 64 bits, and the place is clamped to int here.
    static void PlaceChild(TControl* child, long long left, long long top, long long width,
                           long long height);

    bool tabStop_ = false;

private:
    friend class TControl;
    struct TabOrderList;
    void InsertControl(TControl* control);
    // `destroyed`: the child is going for good and need not learn its final place.
    void RemoveControl(TControl* control, bool destroyed = false);

    std::vector<TControl*> controls_;
    std::unique_ptr<TabOrderList> tabOrders_; // made with the first windowed child
    int tabOrder_ = -1;
    bool tabPending_ = false; // read from a definition; placed when loading ends
};

// m * n / d rounded to nearest, halves away from zero: how every scaled figure is rounded.
int MulDiv(int n, int m, int d);
