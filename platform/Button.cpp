/*
 * Implements a push button as a windowed control that, when clicked, can also hand a modal result
 * to its parent form.
 */
#include "Button.h"

#include "Form.h"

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
    width_ = 75;
    height_ = 25;
    tabStop_ = true;
}

void TButton::Click() {
    // Stored before the inherited Click, so whatever that runs finds the form's result already
    // set.
    if (modalResult_ != mrNone)
        if (TForm* form = GetParentForm(*this)) form->SetModalResult(modalResult_);
    TWinControl::Click();
}
