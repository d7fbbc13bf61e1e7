// What the toolkit tells assistive technology as it happens: a desktop's accessibility module
// installs the one observer. Below the controls on purpose: controls, forms and the application
// notify through this, and it knows them only by reference.
#pragma once

#include <deque>

class TControl;

// What a module hears. `child` is set for ChildAdded and ChildRemoved, `previous` names the form
// that lost the activation for Activated (may be null).
enum class TAccessibleEvent {
    Focused,      // the control took the keyboard focus
    Activated,    // the form became the active one
    Deactivated,  // the form stopped being the active one
    Shown,        // Visible became true; told before the peer shows the control
    Hidden,       // Visible became false; told before the peer hides the control
    ChildAdded,   // a control was parented here
    ChildRemoved, // a control left this parent
    NameChanged,  // the caption changed
    StateChanged, // Enabled changed
    Destroyed,    // the control is going; it must not be touched after this call
};

class IAccessibleObserver {
public:
    virtual ~IAccessibleObserver() = default;
    virtual void Notify(TControl& control, TAccessibleEvent event, TControl* child) = 0;
    // An action was queued: the module makes the loop run RunQueuedAccessibleActions soon.
    virtual void ActionQueued() = 0;
};

namespace accessible_detail {
extern IAccessibleObserver* observer;
}

// Installs the one observer (null removes it). Set by a desktop's module when assistive
// technology is on; the toolkit's notifications are a null test otherwise.
void SetAccessibleObserver(IAccessibleObserver* observer);

// Where the toolkit reports a change.
inline void NotifyAccessible(TControl& control, TAccessibleEvent event, TControl* child = nullptr) {
    if (accessible_detail::observer) accessible_detail::observer->Notify(control, event, child);
}
// A control going away: also drops any action still queued for it.
void NotifyAccessibleDestroyed(TControl& control);

// The control whose focus is held until its form is activated (see TForm::ControlFocused), or
// null; cleared when that control goes.
TControl*& HeldAccessibleFocus();

// Controls whose "click" was asked for and has not run yet (the description queues them, the
// loop runs them); one that is destroyed first is taken out.
std::deque<TControl*>& QueuedAccessibleClicks();
