/*
 * Answers questions about controls from the live control tree, keeping no copy of it. Actions take
 * two steps: AccessibleDoAction checks the control and queues it, then RunQueuedAccessibleActions
 * checks again and clicks. Both checks use AccessibleStates, so a change to how showing or enabled
 * is worked out also changes what can be clicked.
 */
#include "toolkit/Accessible.h"

#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/Label.h"
#include "toolkit/ToolBar.h"

namespace {

bool Clickable(const TControl& control) {
    return dynamic_cast<const TButton*>(&control) || dynamic_cast<const TToolButton*>(&control);
}

} // namespace

TAccessibleRole AccessibleRole(const TControl& control) {
    // A form placed inside another control is not a window of its own and falls through to Panel.
    // Alert is tested before Modal, so a message box shown modally is still an alert.
    if (auto* form = dynamic_cast<const TForm*>(&control); form && !form->Parent()) {
        if (form->Alert()) return TAccessibleRole::Alert;
        return form->Modal() || form->BorderStyle() == TFormBorderStyle::bsDialog
                   ? TAccessibleRole::Dialog
                   : TAccessibleRole::Frame;
    }
    if (Clickable(control)) return TAccessibleRole::PushButton;
    if (dynamic_cast<const TToolBar*>(&control)) return TAccessibleRole::ToolBar;
    if (dynamic_cast<const TLabel*>(&control)) return TAccessibleRole::Label;
    return TAccessibleRole::Panel;
}

std::string AccessibleName(const TControl& control) {
    return control.Caption();
}

TAccessibleStates AccessibleStates(const TControl& control) {
    TAccessibleStates states;
    states.visible = control.Visible();
    states.showing = states.enabled = true;
    const TControl* top = &control;
    // Starts at the control itself, so one hidden or disabled link anywhere up the chain clears
    // the state. Afterwards `top` is the outermost parent.
    for (const TControl* c = &control; c; c = c->Parent()) {
        states.showing = states.showing && c->Visible();
        states.enabled = states.enabled && c->Enabled();
        top = c;
    }
    // A form shows only once it has a window.
    states.showing = states.showing && top->HasPeer();
    auto* win = dynamic_cast<const TWinControl*>(&control);
    auto* form = dynamic_cast<const TForm*>(&control);
    if (form && !form->Parent()) {
        // Testing Application first matters: using -> on it would create the application just to
        // answer a query.
        states.active = Application && Application->ActiveForm() == form;
        states.modal = form->Modal();
    } else if (win) {
        states.focusable = win->TabStop();
        states.focused = win->Focused();
    }
    if (auto* button = dynamic_cast<const TButton*>(&control)) states.isDefault = button->Default();
    return states;
}

TAccessibleBounds AccessibleBounds(const TControl& control) {
    if (!control.Parent())
        return {control.Left(), control.Top(), control.Width(), control.Height()};
    // Inside a form: its client area starts inside the window manager's frame.
    int x = 0, y = 0;
    const TControl* top = &control;
    // Sums positions up to, but not including, the outermost parent, whose own position is added
    // with the frame. A button at (10, 20) in a panel at (5, 30), on a form at (100, 200) with
    // frame left 4 and top 24, gives (119, 274).
    for (; top->Parent(); top = top->Parent()) {
        x += top->Left();
        y += top->Top();
    }
    TFrameExtents frame;
    if (auto* form = dynamic_cast<const TForm*>(top))
        if (IDesktop* desktop = CurrentDesktop()) frame = desktop->FrameExtents(*form);
    return {top->Left() + frame.left + x, top->Top() + frame.top + y, control.Width(),
            control.Height()};
}

std::vector<TControl*> AccessibleChildren(const TControl& control) {
    if (auto* win = dynamic_cast<const TWinControl*>(&control)) return win->Controls();
    return {};
}

TControl* AccessibleParent(const TControl& control) {
    return control.Parent();
}

std::vector<TForm*> AccessibleTopLevels() {
    std::vector<TForm*> forms;
    if (!Application) return forms;
    for (TComponent* c : Application->Components())
        if (auto* form = dynamic_cast<TForm*>(c); form && !form->Parent()) forms.push_back(form);
    // Unowned forms are listed only while visible; the owned ones above are listed even when
    // hidden.
    for (TForm* form : TForm::UnownedForms())
        if (form->Visible() && !form->Parent()) forms.push_back(form);
    return forms;
}

std::string AccessibleApplicationName() {
    return Application ? Application->Title() : std::string();
}

std::vector<std::string> AccessibleActions(const TControl& control) {
    if (Clickable(control)) return {"click"};
    return {};
}

bool AccessibleDoAction(TControl& control, int index) {
    if (index != 0 || !Clickable(control)) return false;
    TAccessibleStates states = AccessibleStates(control);
    if (!states.showing || !states.enabled) return false;
    // Queued before the observer is told, so the click is already there when the loop is asked to
    // run it. Two requests for one control give two entries.
    QueuedAccessibleClicks().push_back(&control);
    if (accessible_detail::observer) accessible_detail::observer->ActionQueued();
    return true;
}

void RunQueuedAccessibleActions() {
    // A click may open a modal box whose loop runs the clicks queued after it: take each out
    // before running it.
    while (!QueuedAccessibleClicks().empty()) {
        // The pointer is still valid, as NotifyAccessibleDestroyed takes a dying control out of
        // the queue.
        TControl* control = QueuedAccessibleClicks().front();
        QueuedAccessibleClicks().pop_front();
        // Things may have changed since the request: click only what a user still could.
        TAccessibleStates states = AccessibleStates(*control);
        if (!states.showing || !states.enabled) continue;
        // An exception from one click is reported and the rest of the queue still runs.
        Guarded([control] { control->Click(); });
    }
}
