// Peers of the controls inside a form: push buttons, the tool bar and its buttons, labels, and a
// plain container for any other windowed control.
#include "fltk/FltkPeers.h"
#include "fltk/TextLayout.h"

#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/ToolBar.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/fl_draw.H>

namespace fltk {

namespace {

// FLTK delivers pointer motion late, consolidated: a press, a quick move out and a release can
// reach a button with no drag between them, and it would click. A release outside never does.
bool ReleasedOutside(Fl_Button& button, int event) {
    if (event != FL_RELEASE || Fl::event_inside(&button)) return false;
    if (button.value()) {
        button.value(0);
        button.redraw();
    }
    return true;
}

// Runs the control's click when FLTK says the button was pressed and released inside.
void ClickCallback(Fl_Widget* widget, void*) {
    if (ControlPeer* peer = PeerOf(widget)) {
        TControl& control = peer->Control();
        Guarded([&] { control.Click(); });
    }
}

// A push button: raised, pressed while held, a dotted focus rectangle, and a dark outline when
// it is the form's default button.
class PushButton : public Fl_Button, public PeerLink {
public:
    PushButton() : Fl_Button(0, 0, 0, 0) {
        box(FL_UP_BOX);
        down_box(FL_DOWN_BOX);
        callback(&ClickCallback);
        when(FL_WHEN_RELEASE);
    }

    int handle(int event) override {
        if (ReleasedOutside(*this, event)) return 1;
        int used = Fl_Button::handle(event);
        if (event == FL_FOCUS && used) FocusArrived(this);
        return used;
    }

    // Fl_Button's look, with the caption laid out by our text layout, centred in the face and
    // clipped to it.
    void draw() override {
        Fl_Color face = value() ? selection_color() : color();
        draw_box(value() ? down_box() : box(), face);
        draw_backdrop();
        if (peer) {
            Fl_Color ink = value() ? fl_contrast(labelcolor(), face) : labelcolor();
            if (!active_r()) ink = fl_inactive(ink);
            Text().Draw(peer->Control().Font(), peer->Control().Caption(), x() + Fl::box_dx(box()),
                        y() + Fl::box_dy(box()), w() - Fl::box_dw(box()), h() - Fl::box_dh(box()),
                        ink, {TextAlign::Centre, /*mnemonic=*/true});
        }
        if (Fl::focus() == this) draw_focus();
        auto* button = peer ? dynamic_cast<TButton*>(&peer->Control()) : nullptr;
        if (button && button->Default()) {
            fl_color(FL_FOREGROUND_COLOR);
            fl_rect(x(), y(), w(), h());
        }
    }
};

class ButtonPeer : public ControlPeer {
public:
    explicit ButtonPeer(TButton& button) : ControlPeer(button, new PushButton) { Attach(); }
};

// A button of the tool bar: raised, pressed while held, and never the keyboard's target.
class ToolButtonWidget : public Fl_Button, public PeerLink {
public:
    ToolButtonWidget() : Fl_Button(0, 0, 0, 0) {
        box(FL_THIN_UP_BOX);
        down_box(FL_THIN_DOWN_BOX);
        clear_visible_focus();
        callback(&ClickCallback);
        when(FL_WHEN_RELEASE);
    }
    int handle(int event) override {
        if (ReleasedOutside(*this, event)) return 1;
        return Fl_Button::handle(event);
    }
};

class ToolButtonPeer : public ControlPeer {
public:
    explicit ToolButtonPeer(TToolButton& button) : ControlPeer(button, new ToolButtonWidget) {
        Attach();
    }
};

// A group whose children we place ourselves.
class ContainerWidget : public Fl_Group, public PeerLink {
public:
    ContainerWidget() : Fl_Group(0, 0, 0, 0) {
        end();
        box(FL_FLAT_BOX);
        clip_children(1);
    }
    void resize(int x, int y, int w, int h) override { Fl_Widget::resize(x, y, w, h); }
    // Tab goes in the form's tab order, which the form's window knows; not from child to child.
    int handle(int event) override {
        if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && Fl::event_key() == FL_Tab) return 0;
        return Fl_Group::handle(event);
    }
};

// The tool bar: the face colour with an etched edge along its top.
class ToolBarWidget : public ContainerWidget {
public:
    void draw() override {
        if (damage() & ~FL_DAMAGE_CHILD) {
            fl_color(color());
            fl_rectf(x(), y(), w(), h());
            fl_color(FL_DARK2);
            fl_xyline(x(), y(), x() + w() - 1);
            fl_color(FL_LIGHT3);
            fl_xyline(x(), y() + 1, x() + w() - 1);
        }
        draw_children();
    }
};

class GroupPeer : public ControlPeer {
public:
    GroupPeer(TWinControl& control, ContainerWidget* widget)
        : ControlPeer(control, widget), group_(widget) {
        Attach();
    }
    Fl_Group* Container() const override { return group_; }

private:
    Fl_Group* group_;
};

// A label: text only, no box, clicks pass to nothing.
class LabelWidget : public Fl_Box, public PeerLink {
public:
    LabelWidget() : Fl_Box(0, 0, 0, 0) {
        box(FL_NO_BOX);
        align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_CLIP);
    }
    // The text goes exactly where the control says (FLTK's own draw_label() would inset it by 3
    // pixels and clip the end of a caption the label was sized to), literally, clipped to it.
    void draw() override {
        draw_box();
        if (peer) {
            Fl_Color ink = active_r() ? labelcolor() : fl_inactive(labelcolor());
            Text().Draw(peer->Control().Font(), peer->Control().Caption(), x(), y(), w(), h(), ink);
        }
    }
};

class LabelPeer : public ControlPeer {
public:
    explicit LabelPeer(TLabel& label) : ControlPeer(label, new LabelWidget) { Attach(); }
};

} // namespace

std::unique_ptr<IControlPeer> CreateWidgetPeer(TControl& control, TPeerKind kind) {
    switch (kind) {
    case TPeerKind::Button:
        return std::make_unique<ButtonPeer>(static_cast<TButton&>(control));
    case TPeerKind::ToolBar:
        return std::make_unique<GroupPeer>(static_cast<TToolBar&>(control), new ToolBarWidget);
    case TPeerKind::ToolButton:
        return std::make_unique<ToolButtonPeer>(static_cast<TToolButton&>(control));
    case TPeerKind::Label:
        return std::make_unique<LabelPeer>(static_cast<TLabel&>(control));
    case TPeerKind::Container:
        return std::make_unique<GroupPeer>(static_cast<TWinControl&>(control), new ContainerWidget);
    case TPeerKind::Form:
    case TPeerKind::NoPeer:
        break;
    }
    return nullptr;
}

} // namespace fltk
