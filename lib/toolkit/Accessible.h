// What assistive technology (a screen reader) is told about the controls, in neutral terms: a
// desktop's accessibility module maps this to its own API. Nothing here costs anything until a
// module installs an observer.
#pragma once

#include "toolkit/AccessibleEvents.h"

#include <string>
#include <vector>

class TControl;
class TForm;

// Alert: a message box (TForm::Alert), whose text a screen reader reads as it opens.
enum class TAccessibleRole { Frame, Dialog, Alert, PushButton, ToolBar, Label, Panel };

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
