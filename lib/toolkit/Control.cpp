#include "toolkit/Control.h"

#include "toolkit/Action.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr IdentEntry<TAlign> alignIdents[] = {
    {"alNone", TAlign::alNone}, {"alTop", TAlign::alTop},     {"alBottom", TAlign::alBottom},
    {"alLeft", TAlign::alLeft}, {"alRight", TAlign::alRight}, {"alClient", TAlign::alClient},
};

constexpr PropertyInfo controlProperties[] = {
    Property<&TControl::SetLeft>("Left"),       Property<&TControl::SetTop>("Top"),
    Property<&TControl::SetWidth>("Width"),     Property<&TControl::SetHeight>("Height"),
    Property<&TControl::SetAlign>("Align"),     Property<&TControl::SetCaption>("Caption"),
    Property<&TControl::SetVisible>("Visible"), Property<&TControl::SetEnabled>("Enabled"),
    Event<&TControl::OnClick>("OnClick"),
};

constexpr PropertyInfo winControlProperties[] = {
    Property<&TWinControl::SetTabOrder>("TabOrder"),
    Property<&TWinControl::SetTabStop>("TabStop"),
};

} // namespace

constinit const TClassInfo TControl::classInfo{"TControl", &TComponent::classInfo, nullptr,
                                               controlProperties};
constinit const TClassInfo TWinControl::classInfo{"TWinControl", &TControl::classInfo, nullptr,
                                                  winControlProperties};

TAlign FromValue(const def::Value& value, std::type_identity<TAlign>) {
    return IdentFromValue<TAlign>(value, alignIdents, "an alignment such as alTop");
}

int MulDiv(int n, int m, int d) {
    long long p = static_cast<long long>(n) * m;
    long long q = p / d, r = p % d;
    if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(d)))
        q += ((p < 0) != (d < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

// ---- TControl ----

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
    // What the control owns goes while the control is still whole; then it leaves its parent.
    DestroyComponents();
    SetAction(nullptr);
    SetParent(nullptr);
    DestroyPeer();
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    for (TWinControl* p = parent; p; p = p->parent_)
        if (p == this) throw EComponentError("a control cannot be its own parent");
    // The peer lives inside the parent's; a new parent means a new peer.
    DestroyPeer();
    if (parent_) parent_->RemoveControl(this);
    if (parent) parent->InsertControl(this);
    if (parent && parent->HasPeer()) PeerNeeded();
}

void TControl::SetParentComponent(TComponent* parent) {
    auto* win = dynamic_cast<TWinControl*>(parent);
    if (parent && !win)
        throw EComponentError(std::string(parent->Name()) + " (" +
                              std::string(parent->ClassName()) + ") cannot hold controls");
    SetParent(win);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Changed(TControlChange::Bounds);
    if (parent_ && align_ != TAlign::alNone) parent_->Realign();
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (parent_) parent_->Realign();
}

void TControl::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Changed(TControlChange::Caption);
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Changed(TControlChange::Visible);
    if (parent_ && align_ != TAlign::alNone) parent_->Realign();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Changed(TControlChange::Enabled);
}

void TControl::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed(TControlChange::Appearance);
}

const TFont& TControl::Font() const {
    static const TFont defaultFont;
    return parent_ ? parent_->Font() : defaultFont;
}

void TControl::SetAction(TBasicAction* action) {
    if (action == action_) return;
    if (action_) std::erase(action_->clients_, this);
    action_ = action;
    if (action_) action_->clients_.push_back(this);
}

void TControl::Click() {
    if (OnClick && action_ && !OnClick.SameCode(action_->OnExecute)) {
        OnClick(this);
    } else if (!designing_ && action_) {
        action_->Execute();
    } else if (OnClick) {
        OnClick(this);
    }
}

void TControl::ChangeScale(int m, int d) {
    if (m == d) return;
    SetBounds(MulDiv(left_, m, d), MulDiv(top_, m, d), MulDiv(width_, m, d), MulDiv(height_, m, d));
}

void TControl::PeerNeeded() {
    if (peer_) return;
    if (parent_) {
        parent_->PeerNeeded();
        if (peer_) return; // the parent made the children's peers with its own
    }
    TPeerKind kind = PeerKind();
    if (kind == TPeerKind::NoPeer) return;
    if (IDesktop* desktop = CurrentDesktop()) peer_ = desktop->CreatePeer(*this, kind);
}

void TControl::DestroyPeer() {
    peer_.reset();
}

// ---- TWinControl ----

TWinControl::~TWinControl() {
    DestroyComponents();
    // Children owned elsewhere stay alive, parentless.
    while (!controls_.empty())
        controls_.back()->SetParent(nullptr);
}

void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    control->parent_ = this;
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        int wanted = win->tabOrder_;
        win->tabOrder_ = -1;
        win->SetTabOrder(wanted < 0 ? static_cast<int>(TabList().size()) : wanted);
    }
    if (control->align_ != TAlign::alNone) Realign();
}

void TWinControl::RemoveControl(TControl* control) {
    std::erase(controls_, control);
    control->parent_ = nullptr;
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        // Close the gap in the tab order the control leaves behind.
        for (TControl* c : controls_)
            if (auto* sibling = dynamic_cast<TWinControl*>(c);
                sibling && sibling->tabOrder_ > win->tabOrder_)
                --sibling->tabOrder_;
    }
    if (control->align_ != TAlign::alNone) Realign();
}

std::vector<TWinControl*> TWinControl::TabList() const {
    std::vector<TWinControl*> list;
    for (TControl* c : controls_)
        if (auto* win = dynamic_cast<TWinControl*>(c); win && win->tabOrder_ >= 0)
            list.push_back(win);
    std::ranges::sort(list, {}, [](TWinControl* w) { return w->tabOrder_; });
    return list;
}

// Moves the control to `order` in its parent's tab order; the others shift to make room.
void TWinControl::SetTabOrder(int order) {
    TWinControl* parent = Parent();
    if (!parent) {
        tabOrder_ = order;
        return;
    }
    auto list = parent->TabList();
    std::erase(list, this);
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->tabOrder_ = static_cast<int>(i);
}

bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::SetFocus() {
    PeerNeeded();
    Changed(TControlChange::Focus);
}

namespace {
void CollectTabStops(const TWinControl& parent, std::vector<TWinControl*>& stops) {
    for (TWinControl* c : parent.TabList()) {
        if (!c->Visible() || !c->Enabled()) continue;
        if (c->TabStop()) stops.push_back(c);
        CollectTabStops(*c, stops);
    }
}
} // namespace

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward) const {
    std::vector<TWinControl*> stops;
    CollectTabStops(*this, stops);
    if (stops.empty()) return nullptr;
    auto at = std::ranges::find(stops, current);
    if (at == stops.end()) return forward ? stops.front() : stops.back();
    if (forward) return ++at == stops.end() ? stops.front() : *at;
    return at == stops.begin() ? stops.back() : *--at;
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    bool resized = width != width_ || height != height_;
    TControl::SetBounds(left, top, width, height);
    if (resized) Realign();
}

// Aligned children take the edges of the client area in the order they were parented: top
// ones stack down from the top, bottom ones up from the bottom, then left, right and client.
void TWinControl::Realign() {
    long long x = 0, y = 0, right = ClientWidth(), bottom = ClientHeight();
    for (TAlign pass :
         {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
        for (TControl* c : controls_) {
            if (c->align_ != pass || !c->visible_) continue;
            switch (pass) {
            case TAlign::alTop:
                PlaceChild(c, x, y, right - x, c->height_);
                y += c->height_;
                break;
            case TAlign::alBottom:
                PlaceChild(c, x, bottom - c->height_, right - x, c->height_);
                bottom -= c->height_;
                break;
            case TAlign::alLeft:
                PlaceChild(c, x, y, c->width_, bottom - y);
                x += c->width_;
                break;
            case TAlign::alRight:
                PlaceChild(c, right - c->width_, y, c->width_, bottom - y);
                right -= c->width_;
                break;
            default:
                PlaceChild(c, x, y, right - x, bottom - y);
                break;
            }
        }
    }
}

// Direct assignment: an aligned child's SetBounds would ask for another realignment.
void TWinControl::PlaceChild(TControl* c, long long x, long long y, long long w, long long h) {
    auto fit = [](long long v, long long low) {
        return static_cast<int>(std::clamp<long long>(v, low, std::numeric_limits<int>::max()));
    };
    const int left = fit(x, std::numeric_limits<int>::min());
    const int top = fit(y, std::numeric_limits<int>::min());
    const int width = fit(w, 0), height = fit(h, 0);
    if (c->left_ == left && c->top_ == top && c->width_ == width && c->height_ == height) return;
    c->left_ = left, c->top_ = top, c->width_ = width, c->height_ = height;
    c->Changed(TControlChange::Bounds);
    if (auto* win = dynamic_cast<TWinControl*>(c)) win->Realign();
}

void TWinControl::ChangeScale(int m, int d) {
    if (m == d) return;
    TControl::ChangeScale(m, d);
    for (TControl* c : controls_)
        c->ChangeScale(m, d);
    Realign();
}

void TWinControl::PeerNeeded() {
    if (HasPeer()) return;
    TControl::PeerNeeded();
    if (!HasPeer()) return;
    for (TControl* c : controls_)
        c->PeerNeeded();
}

void TWinControl::DestroyPeer() {
    // Children's peers live inside this one: they go first.
    for (TControl* c : controls_)
        c->DestroyPeer();
    TControl::DestroyPeer();
}
