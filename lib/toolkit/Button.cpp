/*
 * Ties a button to its form: definitions set its properties by name, a click passes its modal
 * result up, and a search of the control tree finds the button for a role.
 */
#include "toolkit/Button.h"

#include "toolkit/Form.h"

namespace {
constexpr PropertyInfo properties[] = {
    Property<&TButton::SetDefault>("Default"),
    Property<&TButton::SetCancel>("Cancel"),
    Property<&TButton::SetModalResult>("ModalResult"),
};
} // namespace

constinit const TClassInfo TButton::classInfo{"TButton", &TWinControl::classInfo,
                                              &CreateComponent<TButton>, properties};

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    // Assigned directly: no parent or peer exists yet to be told of a change.
    width_ = 75;
    height_ = 25;
    tabStop_ = true;
}

// The default button is drawn as such: its peer hears of the change as of the look's.
void TButton::SetDefault(bool value) {
    if (value == default_) return;
    default_ = value;
    Changed(TControlChange::Appearance);
}

void TButton::Click() {
    // With mrNone the form's result stays as it was, and only the handler or action runs.
    if (modalResult_ != mrNone)
        if (TForm* form = GetParentForm(*this)) form->SetModalResult(modalResult_);
    TWinControl::Click();
}

TButton* FindButton(const TWinControl& parent, TButtonRole role) {
    for (TControl* c : parent.Controls()) {
        // CanFocus also checks every ancestor, so a button in a hidden or disabled container is
        // passed over.
        if (auto* b = dynamic_cast<TButton*>(c);
            b && b->CanFocus() && (role == TButtonRole::Default ? b->Default() : b->Cancel()))
            return b;
        if (auto* win = dynamic_cast<TWinControl*>(c))
            if (TButton* b = FindButton(*win, role)) return b;
    }
    return nullptr;
}
