// What assistive technology (a screen reader) is told about the controls, in neutral terms: a
// desktop's accessibility module maps this to its own API. Nothing here costs anything until a
// module installs an observer.
#pragma once

#include <string>
#include <vector>

class TControl;
class TForm;

enum class TAccessibleRole { Frame, Dialog, PushButton, ToolBar, Label, Panel };

struct TAccessibleStates {
    bool showing = false;   // on screen: it and every parent visible, in a shown window
    bool visible = false;   // its own Visible
    bool enabled = false;   // it and every parent enabled: a user could operate it
    bool focusable = false; // can take the keyboard focus
    bool focused = false;   // has the keyboard focus
    bool active = false;    // the active form
    bool modal = false;     // a form shown modally
    bool isDefault = false; // the button Enter presses
};

struct TAccessibleBounds {
    int left = 0, top = 0, width = 0, height = 0;
};

// What a module hears. `child` is set for ChildAdded and ChildRemoved, `previous` names the form
// that lost the activation for Activated (may be null).
enum class TAccessibleEvent {
    Focused,      // the control took the keyboard focus
    Activated,    // the form became the active one
    Deactivated,  // the form stopped being the active one
    Shown,        // Visible became true
    Hidden,       // Visible became false
    ChildAdded,   // a control was parented here
    ChildRemoved, // a control left this parent
    NameChanged,  // the caption changed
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
inline bool AccessibilityActive() {
    return accessible_detail::observer != nullptr;
}

// Where the toolkit reports a change.
inline void NotifyAccessible(TControl& control, TAccessibleEvent event, TControl* child = nullptr) {
    if (accessible_detail::observer) accessible_detail::observer->Notify(control, event, child);
}
// A control going away: also drops any action still queued for it.
void NotifyAccessibleDestroyed(TControl& control);

TAccessibleRole AccessibleRole(const TControl& control);
// The caption: a form's title, a button's text; a tool button's caption even when the bar does
// not show it.
std::string AccessibleName(const TControl& control);
TAccessibleStates AccessibleStates(const TControl& control);
// On the screen; a form's bounds are its outer frame.
TAccessibleBounds AccessibleBounds(const TControl& control);

// The controls inside, in the order they were parented.
std::vector<TControl*> AccessibleChildren(const TControl& control);
// The parent control; null for a form (whose parent is the application).
TControl* AccessibleParent(const TControl& control);
// The application's top-level forms: those it owns, in creation order, then any other shown form
// (a message box).
std::vector<TForm*> AccessibleTopLevels();
// The application's name for assistive technology: its title.
std::string AccessibleApplicationName();

// Actions: "click" on buttons and tool buttons.
std::vector<std::string> AccessibleActions(const TControl& control);
// Queues action `index` and returns at once (a click may open a modal box, which must not hold
// the caller). False when there is no such action or the control cannot be operated now, as a
// user's click would not reach it (hidden, disabled, or behind a modal box).
bool AccessibleDoAction(TControl& control, int index);
// Runs the queued actions, each as a user's click would run, exceptions reported by the
// application. Called from the loop.
void RunQueuedAccessibleActions();
