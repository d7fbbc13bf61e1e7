#include "toolkit/ToolBar.h"

namespace {

constexpr PropertyInfo barProperties[] = {
    Property<&TToolBar::SetButtonWidth>("ButtonWidth"),
    Property<&TToolBar::SetButtonHeight>("ButtonHeight"),
    Property<&TToolBar::SetShowCaptions>("ShowCaptions"),
    Property<&TToolBar::SetWrapable>("Wrapable"),
};

constexpr PropertyInfo buttonProperties[] = {
    Property<&TToolButton::SetImageIndex>("ImageIndex"),
};

} // namespace

constinit const TClassInfo TToolBar::classInfo{"TToolBar", &TWinControl::classInfo,
                                               &CreateComponent<TToolBar>, barProperties};
constinit const TClassInfo TToolButton::classInfo{"TToolButton", &TControl::classInfo,
                                                  &CreateComponent<TToolButton>, buttonProperties};

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
    width_ = 150;
    height_ = 29;
    align_ = TAlign::alTop;
}

// A native bar that lays its buttons out itself hears of their size as of its look.
void TToolBar::SetButtonWidth(int width) {
    buttonWidth_ = width;
    buttonOrigin_.ppi = 0;
    Changed(TControlChange::Appearance);
    Realign();
}

void TToolBar::SetButtonHeight(int height) {
    buttonHeight_ = height;
    buttonOrigin_.ppi = 0;
    Changed(TControlChange::Appearance);
    Realign();
}

void TToolBar::SetWrapable(bool wrapable) {
    wrapable_ = wrapable;
    Realign();
}

std::vector<TToolButton*> TToolBar::Buttons() const {
    std::vector<TToolButton*> buttons;
    for (TControl* c : Controls())
        if (auto* b = dynamic_cast<TToolButton*>(c)) buttons.push_back(b);
    return buttons;
}

// Buttons go side by side in the order they joined the bar, below the top edge, and start a new
// row when the next one would cross the bar's right edge.
void TToolBar::Realign() {
    TWinControl::Realign();
    long long x = 0, y = EdgeHeight; // sums of sizes from a definition may pass int's range
    for (TToolButton* b : Buttons()) {
        if (!b->Visible()) continue;
        if (wrapable_ && x > 0 && x + buttonWidth_ > ClientWidth()) {
            x = 0;
            y += buttonHeight_;
        }
        PlaceChild(b, x, y, buttonWidth_, buttonHeight_);
        x += buttonWidth_;
    }
}

void TToolBar::ChangeScale(int m, int d) {
    if (m == d) return;
    const auto& origin = buttonOrigin_.Or({buttonWidth_, buttonHeight_}, d);
    buttonWidth_ = MulDiv(origin.value.width, m, origin.ppi);
    buttonHeight_ = MulDiv(origin.value.height, m, origin.ppi);
    TWinControl::ChangeScale(m, d);
}

TToolButton::TToolButton(TComponent* owner) : TControl(owner) {
    width_ = 23;
    height_ = 22;
}

void TToolButton::SetParent(TWinControl* parent) {
    TControl::SetParent(parent);
    if (parent) parent->Realign();
}

// The bar decides where its buttons go; a stored place is taken and then laid out again.
void TToolButton::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    if (Parent()) Parent()->Realign();
}
