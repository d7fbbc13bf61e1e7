#include "toolkit/Control.h"

#include "toolkit/AccessibleEvents.h"
#include "toolkit/Action.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <utility>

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
    NotifyAccessibleDestroyed(*this);
    DestroyPeer();
}

bool TControl::ShowsCaption() const {
    switch (PeerKind()) {
    case TPeerKind::Form:
    case TPeerKind::Button:
    case TPeerKind::Label:
        return true;
    case TPeerKind::ToolBar:
    case TPeerKind::ToolButton:
    case TPeerKind::Container:
    case TPeerKind::NoPeer:
        break;
    }
    return false;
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
    scaleOrigin_.ppi = 0;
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
    NotifyAccessible(*this, TAccessibleEvent::NameChanged);
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    // Told before the peer acts: a window shown or hidden takes the focus or gives it back at
    // once, and screen readers must hear of the window first.
    NotifyAccessible(*this, visible ? TAccessibleEvent::Shown : TAccessibleEvent::Hidden);
    Changed(TControlChange::Visible);
    if (parent_ && align_ != TAlign::alNone) parent_->Realign();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Changed(TControlChange::Enabled);
    NotifyAccessible(*this, TAccessibleEvent::StateChanged);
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
    if (action_) {
        // Controls mostly go newest first, from the back of the action's list.
        auto& clients = action_->clients_;
        if (clients.back() == this)
            clients.pop_back();
        else
            std::erase(clients, this);
    }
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
    TScaleOrigin<TRect> origin = scaleOrigin_.Or({left_, top_, width_, height_}, d);
    const TRect& r = origin.value;
    SetBounds(MulDiv(r.left, m, origin.ppi), MulDiv(r.top, m, origin.ppi),
              MulDiv(r.width, m, origin.ppi), MulDiv(r.height, m, origin.ppi));
    scaleOrigin_ = origin; // setting the bounds forgot it, but this was scaling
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

namespace {

// Positions 0..n-1, all free at first; takes the k-th free one in O(log n) (a Fenwick tree of
// free counts).
class FreePositions {
public:
    explicit FreePositions(std::size_t n) : tree_(n + 1), top_(std::bit_floor(n)) {
        for (std::size_t i = 1; i <= n; ++i)
            tree_[i] = i & (~i + 1);
    }
    std::size_t TakeNth(std::size_t k) {
        std::size_t pos = 0, want = k + 1;
        for (std::size_t step = top_; step; step >>= 1)
            if (pos + step < tree_.size() && tree_[pos + step] < want) {
                pos += step;
                want -= tree_[pos];
            }
        for (std::size_t i = pos + 1; i < tree_.size(); i += i & (~i + 1))
            --tree_[i];
        return pos;
    }

private:
    std::vector<std::size_t> tree_;
    std::size_t top_;
};

} // namespace

// A parent's windowed children in tab order: slots[i] holds the child whose tabOrder_ is i, or
// null where a child left. Gaps close on the next read, so a parent emptied child by child
// renumbers nothing. Children parented while they are read from a definition wait in `pending`
// with the place they asked for, and are placed together when loading ends: a definition whose
// tab orders are stored out of order costs no shifting per child.
struct TWinControl::TabOrderList {
    std::vector<TWinControl*> slots;
    std::vector<std::pair<TWinControl*, int>> pending;
    int holes = 0;

    int Count() const { return static_cast<int>(slots.size() + pending.size()) - holes; }

    void Renumber(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            slots[i]->tabOrder_ = static_cast<int>(i);
    }

    void Settle() {
        if (holes) {
            std::erase(slots, nullptr);
            holes = 0;
            Renumber(0, slots.size());
        }
        if (pending.empty()) return;
        const std::size_t settled = slots.size();
        bool appended = true;
        for (std::size_t i = 0; i < pending.size() && appended; ++i)
            appended = pending[i].second == static_cast<int>(settled + i);
        if (appended) {
            for (auto& [child, at] : pending)
                slots.push_back(child);
        } else {
            // Each waiting child was inserted at its place among the ones before it, shifting
            // the rest. Taken last to first, each gets the free position of its number counted
            // from the front; the children settled before them fill the rest, in their order.
            std::vector<TWinControl*> placed(settled + pending.size(), nullptr);
            FreePositions free(placed.size());
            for (auto it = pending.rbegin(); it != pending.rend(); ++it)
                placed[free.TakeNth(static_cast<std::size_t>(it->second))] = it->first;
            auto next = slots.begin();
            for (TWinControl*& p : placed)
                if (!p) p = *next++;
            slots = std::move(placed);
        }
        for (auto& [child, at] : pending)
            child->tabPending_ = false;
        pending.clear();
        pending.shrink_to_fit();
        Renumber(appended ? settled : 0, slots.size());
    }
};

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    DestroyComponents();
    // Children owned elsewhere stay alive, parentless.
    while (!controls_.empty())
        controls_.back()->SetParent(nullptr);
    // Leave the parent while still windowed, so the siblings' tab order closes up.
    if (TWinControl* parent = Parent()) {
        DestroyPeer();
        parent->RemoveControl(this, true);
    }
}

void TWinControl::ControlLeaving(TControl& control) {
    if (TWinControl* parent = Parent()) parent->ControlLeaving(control);
}

void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    control->parent_ = this;
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        if (!tabOrders_) tabOrders_ = std::make_unique<TabOrderList>();
        TabOrderList& list = *tabOrders_;
        const int count = list.Count();
        // A place asked for before it had a parent (or kept from its last one).
        const int at = win->tabOrder_ < 0 ? count : std::min(win->tabOrder_, count);
        if (win->Loading() && list.holes == 0) {
            list.pending.emplace_back(win, at);
            win->tabPending_ = true;
            win->tabOrder_ = -1;
        } else if (at == count && list.pending.empty()) {
            // Last: its slot is its place once any gaps before it close.
            list.slots.push_back(win);
            win->tabOrder_ = static_cast<int>(list.slots.size()) - 1;
        } else {
            list.Settle();
            list.slots.insert(list.slots.begin() + at, win);
            list.Renumber(static_cast<std::size_t>(at), list.slots.size());
        }
    }
    if (control->align_ != TAlign::alNone) Realign();
    NotifyAccessible(*this, TAccessibleEvent::ChildAdded, control);
}

void TWinControl::RemoveControl(TControl* control, bool destroyed) {
    NotifyAccessible(*this, TAccessibleEvent::ChildRemoved, control);
    ControlLeaving(*control);
    // Children mostly leave newest first, from the back.
    if (!controls_.empty() && controls_.back() == control) {
        controls_.pop_back();
    } else if (auto it = std::find(controls_.rbegin(), controls_.rend(), control);
               it != controls_.rend()) {
        controls_.erase(std::next(it).base());
    }
    control->parent_ = nullptr;
    // Only a whole windowed control has a tab order: a dying one left from ~TWinControl.
    if (auto* win = dynamic_cast<TWinControl*>(control); win && tabOrders_) {
        TabOrderList& list = *tabOrders_;
        // One that lives on keeps its exact place, where a new parent would put it again.
        if (!list.pending.empty() || (!destroyed && list.holes)) list.Settle();
        const auto at = static_cast<std::size_t>(win->tabOrder_);
        if (at + 1 == list.slots.size()) {
            list.slots.pop_back();
            for (; !list.slots.empty() && !list.slots.back(); --list.holes)
                list.slots.pop_back();
        } else {
            list.slots[at] = nullptr;
            ++list.holes;
        }
    }
    if (control->align_ != TAlign::alNone) Realign();
}

int TWinControl::TabOrder() const {
    if (TWinControl* parent = Parent(); parent && parent->tabOrders_) parent->tabOrders_->Settle();
    return tabOrder_;
}

std::vector<TWinControl*> TWinControl::TabList() const {
    if (!tabOrders_) return {};
    tabOrders_->Settle();
    return tabOrders_->slots;
}

// Moves the control to `order` in its parent's tab order; the others shift to make room.
void TWinControl::SetTabOrder(int order) {
    TWinControl* parent = Parent();
    if (!parent) {
        tabOrder_ = order;
        return;
    }
    TabOrderList& list = *parent->tabOrders_;
    const int to = std::clamp(order, 0, list.Count() - 1);
    if (tabPending_ && list.pending.back().first == this) {
        list.pending.back().second = to; // the newest one read: it is still being placed
        return;
    }
    list.Settle();
    const int from = tabOrder_;
    auto slots = list.slots.begin();
    if (from < to)
        std::rotate(slots + from, slots + from + 1, slots + to + 1);
    else if (to < from)
        std::rotate(slots + to, slots + from, slots + from + 1);
    list.Renumber(static_cast<std::size_t>(std::min(from, to)),
                  static_cast<std::size_t>(std::max(from, to)) + 1);
}

void TWinControl::Loaded() {
    TControl::Loaded();
    if (tabOrders_) tabOrders_->Settle();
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
    // Children's peers live inside this one: they go first, newest first, the order in which a
    // native container gives up its children cheapest.
    for (auto c = controls_.rbegin(); c != controls_.rend(); ++c)
        (*c)->DestroyPeer();
    TControl::DestroyPeer();
}
