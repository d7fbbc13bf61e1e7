// What every peer shares: the link from a widget back to its peer, the widget placed where its
// control says, and the control's caption, appearance, visibility and state mirrored on it.
#include "fltk/FltkPeers.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include <cstdint>

namespace fltk {

namespace {

// A colour of the component tree in FLTK's terms: the system colours as FLTK's scheme has them.
Fl_Color ToFlColor(TColor color) {
    if (IsSystemColor(color)) {
        switch (SystemColorIndex(color)) {
        case 5:
            return FL_BACKGROUND2_COLOR; // clWindow
        case 8:                          // clWindowText
        case 18:
            return FL_FOREGROUND_COLOR; // clBtnText
        case 16:
            return FL_DARK2; // clBtnShadow
        case 20:
            return FL_LIGHT3; // clBtnHighlight
        default:
            return FL_BACKGROUND_COLOR; // clBtnFace and the rest of the face colours
        }
    }
    if (color == clDefault) return FL_BACKGROUND_COLOR;
    auto rgb = static_cast<std::uint32_t>(color);
    return fl_rgb_color(static_cast<uchar>(rgb & 0xFF), static_cast<uchar>((rgb >> 8) & 0xFF),
                        static_cast<uchar>((rgb >> 16) & 0xFF));
}

} // namespace

ControlPeer* PeerOf(Fl_Widget* widget) {
    auto* link = dynamic_cast<PeerLink*>(widget);
    return link ? link->peer : nullptr;
}

void OriginInForm(const TControl& control, int& x, int& y) {
    x = y = 0;
    for (const TControl* c = &control; c->Parent(); c = c->Parent()) {
        x += c->Left();
        y += c->Top();
    }
}

ControlPeer::ControlPeer(TControl& control, Fl_Widget* widget)
    : control_(control), widget_(widget) {
    if (auto* link = dynamic_cast<PeerLink*>(widget)) link->peer = this;
}

ControlPeer::~ControlPeer() {
    // FLTK groups delete their children: take ours out first, they have owners of their own.
    // By index from the end: by reference FLTK searches the group for each one.
    if (Fl_Group* group = Container())
        for (int i = group->children(); i-- > 0;)
            group->remove(i);
    if (auto* link = dynamic_cast<PeerLink*>(widget_.get())) link->peer = nullptr;
    Fl_Group* parent = widget_->parent();
    if (!parent) return;
    // Children go newest first, so the widget is mostly its group's last; elsewhere ~Fl_Widget
    // finds it and leaves by itself.
    int last = parent->children() - 1;
    if (last >= 0 && parent->child(last) == widget_.get()) parent->remove(last);
    // As Fl_Group::clear does: with a widget pushed, FLTK's fix-up after a widget goes does not
    // send the window a move, which asks every child whether the pointer is inside it.
    Fl_Widget* pushed = Fl::pushed();
    if (widget_->contains(pushed)) pushed = nullptr;
    Fl::pushed(parent);
    widget_.reset();
    Fl::pushed(pushed);
}

void ControlPeer::Attach() {
    TWinControl* parent = control_.Parent();
    auto* parentPeer = parent ? dynamic_cast<ControlPeer*>(parent->Peer()) : nullptr;
    if (parentPeer && parentPeer->Container()) parentPeer->Container()->add(widget_.get());
    ApplyCaption();
    ApplyAppearance();
    Place();
    if (!control_.Visible()) widget_->hide();
    if (!control_.Enabled()) widget_->deactivate();
}

void ControlPeer::ApplyCaption() {
    if (control_.ShowsCaption())
        widget_->copy_label(control_.Caption().c_str());
    else
        widget_->label(nullptr);
}

void ControlPeer::Place() {
    int x, y;
    OriginInForm(control_, x, y);
    // Fl_Widget::resize, not the group's: FLTK must not move the children, we place them.
    widget_->Fl_Widget::resize(x, y, control_.Width(), control_.Height());
    if (auto* win = dynamic_cast<TWinControl*>(&control_))
        for (TControl* child : win->Controls())
            if (auto* peer = dynamic_cast<ControlPeer*>(child->Peer())) peer->Place();
    widget_->redraw();
    if (widget_->parent()) widget_->parent()->redraw();
}

void ControlPeer::ApplyAppearance() {
    widget_->labelcolor(ToFlColor(control_.Font().Color()));
    widget_->color(ToFlColor(control_.Color()));
    if (auto* win = dynamic_cast<TWinControl*>(&control_))
        for (TControl* child : win->Controls())
            if (auto* peer = dynamic_cast<ControlPeer*>(child->Peer())) peer->ApplyAppearance();
    widget_->redraw();
}

void ControlPeer::Changed(TControlChange what) {
    switch (what) {
    case TControlChange::Bounds:
        Place();
        break;
    case TControlChange::Caption:
        ApplyCaption();
        widget_->redraw();
        break;
    case TControlChange::Visible:
        if (control_.Visible())
            widget_->show();
        else
            widget_->hide();
        if (widget_->parent()) widget_->parent()->redraw();
        break;
    case TControlChange::Enabled:
        if (control_.Enabled())
            widget_->activate();
        else
            widget_->deactivate();
        break;
    case TControlChange::Appearance:
        ApplyAppearance();
        break;
    case TControlChange::Focus:
        if (widget_->visible_focus()) widget_->take_focus();
        break;
    case TControlChange::BringToFront:
        break;
    }
}

bool ControlPeer::Focused() const {
    return Fl::focus() == widget_.get();
}

} // namespace fltk
