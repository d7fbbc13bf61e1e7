// The accessibility module: the toolkit's accessible description as ATK objects, an AtkUtil that
// hands out their root and lets the AT-SPI bridge listen to their signals, and the bridge's GLib
// main context joined to FLTK's wait through its file descriptors.
//
// Built as a shared object of its own and loaded by the desktop only when assistive technology
// is on. It calls the toolkit in the program that loaded it (the program exports its symbols).
#include "fltk/Accessibility.h"

#include "toolkit/Accessible.h"
#include "toolkit/Form.h"

#include <FL/Fl.H>

#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib-object.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ---- the objects ----

struct ControlAccessible {
    // Must stay the first member: GObject uses one pointer for the instance and for the parent
    // type embedded at its start.
    AtkObject parent;
    TControl* control; // null once the control is gone (defunct)
    gchar* name;       // the last name handed out; ATK callers do not free it
};
struct ControlAccessibleClass {
    AtkObjectClass parent_class;
};

struct ApplicationAccessible {
    AtkObject parent;
    gchar* name;
};
struct ApplicationAccessibleClass {
    AtkObjectClass parent_class;
};

GType ControlAccessibleType();
GType WindowAccessibleType();
GType ApplicationAccessibleType();

// Accepts window objects too, since their type derives from the control type.
ControlAccessible* AsControl(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, ControlAccessibleType(), ControlAccessible);
}
// Null for a defunct object. Clients may hold an object longer than its control lives, so each
// caller has to test the result.
TControl* ControlOf(gpointer object) {
    return AsControl(object)->control;
}

// One object per control, made when first asked for; the map holds a reference.
std::unordered_map<TControl*, AtkObject*> objects;
// Made in Start; stands in as the parent of controls that have no accessible parent.
AtkObject* root = nullptr;

bool IsTopLevel(const TControl& control) {
    return !control.Parent() && dynamic_cast<const TForm*>(&control);
}

// Finds or makes the object. The reference from g_object_new belongs to the map and the result is
// borrowed, so code that must hand out a reference adds its own. The type is chosen once, at
// creation, and does not follow a later change of parent.
AtkObject* ObjectFor(TControl* control) {
    if (!control) return nullptr;
    auto it = objects.find(control);
    if (it != objects.end()) return it->second;
    GType type = IsTopLevel(*control) ? WindowAccessibleType() : ControlAccessibleType();
    auto* object = static_cast<AtkObject*>(g_object_new(type, nullptr));
    AsControl(object)->control = control;
    atk_object_initialize(object, nullptr);
    objects.emplace(control, object);
    return object;
}

// For events that matter only if somebody has already asked about the control: it never creates an
// object, and a null control gives null because ObjectFor stores none.
AtkObject* ExistingObject(TControl* control) {
    auto it = objects.find(control);
    return it == objects.end() ? nullptr : it->second;
}

AtkRole ToAtkRole(TAccessibleRole role) {
    switch (role) {
    case TAccessibleRole::Frame:
        return ATK_ROLE_FRAME;
    case TAccessibleRole::Dialog:
        return ATK_ROLE_DIALOG;
    case TAccessibleRole::Alert:
        return ATK_ROLE_ALERT;
    case TAccessibleRole::PushButton:
        return ATK_ROLE_PUSH_BUTTON;
    case TAccessibleRole::ToolBar:
        return ATK_ROLE_TOOL_BAR;
    case TAccessibleRole::Label:
        return ATK_ROLE_LABEL;
    case TAccessibleRole::Panel:
        return ATK_ROLE_PANEL;
    }
    // Reached by a role the switch does not list; a new TAccessibleRole needs its own case to be
    // announced properly.
    return ATK_ROLE_UNKNOWN;
}

std::vector<TControl*> ChildrenOf(TControl* control) {
    return control ? AccessibleChildren(*control) : std::vector<TControl*>{};
}

// Position in the list, or -1 when absent: in {a, b, c}, b gives 1.
int IndexIn(const std::vector<TControl*>& list, const TControl* control) {
    auto at = std::ranges::find(list, control);
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

std::vector<TControl*> TopLevels() {
    std::vector<TControl*> list;
    for (TForm* form : AccessibleTopLevels())
        list.push_back(form);
    return list;
}

// Stores a copy in the object's slot and returns it, so the caller's pointer stays good until the
// same object is asked again. The old string can be freed first because the new name has storage
// of its own.
const gchar* KeepName(gchar*& slot, const std::string& name) {
    g_free(slot);
    slot = g_strdup(name.c_str());
    return slot;
}

// ControlAccessible: AtkObject

gpointer controlParentClass = nullptr;

const gchar* ControlGetName(AtkObject* object) {
    TControl* control = ControlOf(object);
    if (!control) return "";
    return KeepName(AsControl(object)->name, AccessibleName(*control));
}

AtkRole ControlGetRole(AtkObject* object) {
    TControl* control = ControlOf(object);
    return control ? ToAtkRole(AccessibleRole(*control)) : ATK_ROLE_INVALID;
}

// Borrowed result, as ATK expects of get_parent. A control without an accessible parent hangs
// below the root, which matches ControlGetIndexInParent counting it among the top levels.
AtkObject* ControlGetParent(AtkObject* object) {
    TControl* control = ControlOf(object);
    if (!control) return nullptr;
    if (TControl* parent = AccessibleParent(*control)) return ObjectFor(parent);
    return root;
}

gint ControlGetNChildren(AtkObject* object) {
    return static_cast<gint>(ChildrenOf(ControlOf(object)).size());
}

// ATK's ref_child gives the caller a reference to release, hence the g_object_ref; without it the
// caller's unref would use up the map's. With three children, indexes 0 to 2 are valid, and 3 or
// -1 gives null.
AtkObject* ControlRefChild(AtkObject* object, gint index) {
    std::vector<TControl*> children = ChildrenOf(ControlOf(object));
    if (index < 0 || index >= static_cast<gint>(children.size())) return nullptr;
    return static_cast<AtkObject*>(g_object_ref(ObjectFor(children[static_cast<size_t>(index)])));
}

// Has to count in the same list the parent's ref_child reads from, so that asking the parent for
// this index leads back to the same object.
gint ControlGetIndexInParent(AtkObject* object) {
    TControl* control = ControlOf(object);
    if (!control) return -1;
    if (TControl* parent = AccessibleParent(*control))
        return IndexIn(AccessibleChildren(*parent), control);
    return IndexIn(TopLevels(), control);
}

// The caller owns the returned set. A defunct object reports that state alone, as there is no
// control left to ask.
AtkStateSet* ControlRefStateSet(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    TControl* control = ControlOf(object);
    if (!control) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    TAccessibleStates states = AccessibleStates(*control);
    // One toolkit flag may feed two ATK states: enabled sets both ENABLED and SENSITIVE, the same
    // pair EnabledChanged announces.
    const std::pair<bool, AtkStateType> map[] = {
        {states.showing, ATK_STATE_SHOWING},     {states.visible, ATK_STATE_VISIBLE},
        {states.enabled, ATK_STATE_ENABLED},     {states.enabled, ATK_STATE_SENSITIVE},
        {states.focusable, ATK_STATE_FOCUSABLE}, {states.focused, ATK_STATE_FOCUSED},
        {states.active, ATK_STATE_ACTIVE},       {states.modal, ATK_STATE_MODAL},
        {states.isDefault, ATK_STATE_DEFAULT},
    };
    for (auto [on, state] : map)
        if (on) atk_state_set_add_state(set, state);
    return set;
}

// Frees our string first and chains up last, since the instance must not be touched after the
// parent's finalize.
void ControlFinalize(GObject* object) {
    g_free(AsControl(object)->name);
    G_OBJECT_CLASS(controlParentClass)->finalize(object);
}

void ControlClassInit(gpointer klass, gpointer) {
    // Remembered for ControlFinalize. This runs for the control class only; window objects inherit
    // the finished function table.
    controlParentClass = g_type_class_peek_parent(klass);
    auto* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = ControlGetName;
    atk->get_role = ControlGetRole;
    atk->get_parent = ControlGetParent;
    atk->get_n_children = ControlGetNChildren;
    atk->ref_child = ControlRefChild;
    atk->get_index_in_parent = ControlGetIndexInParent;
    atk->ref_state_set = ControlRefStateSet;
    G_OBJECT_CLASS(klass)->finalize = ControlFinalize;
}

// ControlAccessible: AtkComponent

void ComponentGetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                         AtkCoordType coords) {
    // Screen coordinates are passed on as AccessibleBounds gives them; for the other two systems
    // the origin of the window or the parent is subtracted. With a control at left 130 in a window
    // at left 100, ATK_XY_WINDOW gives 30. A control with no accessible parent keeps its bounds
    // unchanged under ATK_XY_PARENT.
    TControl* control = ControlOf(component);
    TAccessibleBounds bounds;
    if (control) {
        bounds = AccessibleBounds(*control);
        const TControl* relativeTo = nullptr;
        if (coords == ATK_XY_WINDOW) {
            // Climbs Parent(), not AccessibleParent, up to the outermost control; a window
            // measured against itself ends at 0, 0.
            relativeTo = control;
            while (relativeTo->Parent())
                relativeTo = relativeTo->Parent();
        } else if (coords == ATK_XY_PARENT) {
            relativeTo = AccessibleParent(*control);
        }
        if (relativeTo) {
            TAccessibleBounds origin = AccessibleBounds(*relativeTo);
            bounds.left -= origin.left;
            bounds.top -= origin.top;
        }
    }
    // Each out pointer may be null when the caller does not want that value.
    if (x) *x = bounds.left;
    if (y) *y = bounds.top;
    if (width) *width = bounds.width;
    if (height) *height = bounds.height;
}

gboolean ComponentGrabFocus(AtkComponent* component) {
    // The cast also yields null for a defunct object, so this one test covers both that and
    // controls that cannot take focus.
    auto* win = dynamic_cast<TWinControl*>(ControlOf(component));
    if (!win || !AccessibleStates(*win).focusable || !win->CanFocus()) return FALSE;
    // The callers are C code, and an exception must not travel through their frames; a refused
    // focus becomes FALSE.
    try {
        win->SetFocus();
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

void ComponentInit(gpointer iface, gpointer) {
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = ComponentGetExtents;
    component->grab_focus = ComponentGrabFocus;
}

// ControlAccessible: AtkAction

std::vector<std::string> ActionsOf(AtkAction* action) {
    TControl* control = ControlOf(action);
    return control ? AccessibleActions(*control) : std::vector<std::string>{};
}

gint ActionGetN(AtkAction* action) {
    return static_cast<gint>(ActionsOf(action).size());
}

gboolean ActionDo(AtkAction* action, gint index) {
    // The null test comes first, so a defunct object answers FALSE without reaching the toolkit.
    TControl* control = ControlOf(action);
    return control && AccessibleDoAction(*control, index);
}

const gchar* ActionGetName(AtkAction* action, gint index) {
    // Interned: the caller keeps the pointer and never frees it.
    std::vector<std::string> actions = ActionsOf(action);
    // The list is built afresh for each call, so an index from an earlier count may no longer
    // exist; that gives null.
    if (index < 0 || index >= static_cast<gint>(actions.size())) return nullptr;
    return g_intern_string(actions[static_cast<size_t>(index)].c_str());
}

void ActionInit(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->get_n_actions = ActionGetN;
    action->do_action = ActionDo;
    action->get_name = ActionGetName;
}

// Empty because the window interface is wanted for its signals, not for functions to fill in.
void WindowInit(gpointer, gpointer) {}

GType ControlAccessibleType() {
    static GType type = 0;
    // Registers once and keeps the id, as GObject type names are unique in the process. The
    // interfaces are added here, before the id is returned and an object can be made from it.
    if (!type) {
        type = g_type_register_static_simple(ATK_TYPE_OBJECT, "RelaytapControlAccessible",
                                             sizeof(ControlAccessibleClass), ControlClassInit,
                                             sizeof(ControlAccessible), nullptr, GTypeFlags{});
        const GInterfaceInfo component{ComponentInit, nullptr, nullptr};
        const GInterfaceInfo action{ActionInit, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
        g_type_add_interface_static(type, ATK_TYPE_ACTION, &action);
    }
    return type;
}

// A form's window: a control that also sends the window signals (activate, create, ...).
GType WindowAccessibleType() {
    static GType type = 0;
    if (!type) {
        // No class init of its own, on purpose to keep: running ControlClassInit again would make
        // controlParentClass the control class, and ControlFinalize would then chain up to itself
        // without end.
        type = g_type_register_static_simple(ControlAccessibleType(), "RelaytapWindowAccessible",
                                             sizeof(ControlAccessibleClass), nullptr,
                                             sizeof(ControlAccessible), nullptr, GTypeFlags{});
        const GInterfaceInfo window{WindowInit, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_WINDOW, &window);
    }
    return type;
}

// ApplicationAccessible: the root, named after the application's title; its children are the
// top-level forms.

ApplicationAccessible* AsApplication(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, ApplicationAccessibleType(), ApplicationAccessible);
}

const gchar* ApplicationGetName(AtkObject* object) {
    return KeepName(AsApplication(object)->name, AccessibleApplicationName());
}
AtkRole ApplicationGetRole(AtkObject*) {
    return ATK_ROLE_APPLICATION;
}
AtkObject* ApplicationGetParent(AtkObject*) {
    return nullptr;
}
gint ApplicationGetNChildren(AtkObject*) {
    return static_cast<gint>(AccessibleTopLevels().size());
}
// Gives the caller its own reference, like ControlRefChild. The index counts in TopLevels, the
// list that ControlGetIndexInParent uses for forms.
AtkObject* ApplicationRefChild(AtkObject*, gint index) {
    std::vector<TControl*> forms = TopLevels();
    if (index < 0 || index >= static_cast<gint>(forms.size())) return nullptr;
    return static_cast<AtkObject*>(g_object_ref(ObjectFor(forms[static_cast<size_t>(index)])));
}
// The root has no parent, so there is no position to give.
gint ApplicationGetIndexInParent(AtkObject*) {
    return -1;
}

// The state set is not overridden, so the root keeps AtkObject's own. ControlOf must not be used
// on this type, which has no control field.
void ApplicationClassInit(gpointer klass, gpointer) {
    auto* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = ApplicationGetName;
    atk->get_role = ApplicationGetRole;
    atk->get_parent = ApplicationGetParent;
    atk->get_n_children = ApplicationGetNChildren;
    atk->ref_child = ApplicationRefChild;
    atk->get_index_in_parent = ApplicationGetIndexInParent;
}

GType ApplicationAccessibleType() {
    static GType type = 0;
    if (!type)
        type = g_type_register_static_simple(
            ATK_TYPE_OBJECT, "RelaytapApplicationAccessible", sizeof(ApplicationAccessibleClass),
            ApplicationClassInit, sizeof(ApplicationAccessible), nullptr, GTypeFlags{});
    return type;
}

// ---- AtkUtil: the root, and the bridge's listeners as signal emission hooks ----

struct Listener {
    guint signal;
    gulong hook;
};
std::map<guint, Listener> listeners;
// Starts at 1 because 0 is the answer for a listener that could not be added.
guint nextListener = 1;

// "Toolkit:AtkObject:state-change" listens to that type's signal; "window:activate" to the
// window interface's.
guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* eventType) {
    // "Toolkit:AtkObject:state-change" splits into three parts, of which the second names the type
    // and the third the signal; "window:activate" has two, and the signal is the second. Two parts
    // starting with another word leave type at 0, so nothing is hooked and 0 is returned.
    gchar** parts = g_strsplit(eventType, ":", 4);
    guint count = g_strv_length(parts);
    GType type = 0;
    const gchar* signalName = nullptr;
    if (count >= 3) {
        // Gives 0 for a type not yet registered, one reason Start makes the module's types before
        // it starts the bridge.
        type = g_type_from_name(parts[1]);
        signalName = parts[2];
    } else if (count == 2 && std::strcmp(parts[0], "window") == 0) {
        type = ATK_TYPE_WINDOW;
        signalName = parts[1];
    }
    guint id = 0;
    if (type) {
        // A signal exists only once its class or interface has been made.
        if (G_TYPE_IS_INTERFACE(type))
            g_type_default_interface_ref(type);
        else if (G_TYPE_IS_CLASSED(type))
            g_type_class_ref(type);
        if (guint signal = g_signal_lookup(signalName, type)) {
            // The 0 is the signal detail: the hook hears every emission, whichever detail it
            // carries.
            gulong hook = g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr);
            id = nextListener++;
            listeners[id] = {signal, hook};
        }
    }
    // Freed only now because signalName points into these strings.
    g_strfreev(parts);
    return id;
}

// An unknown id, 0 included, is ignored, so removing a listener twice does no harm.
void RemoveGlobalEventListener(guint id) {
    auto it = listeners.find(id);
    if (it == listeners.end()) return;
    g_signal_remove_emission_hook(it->second.signal, it->second.hook);
    listeners.erase(it);
}

guint AddKeyEventListener(AtkKeySnoopFunc, gpointer) {
    return 0; // key snooping is not offered
}
void RemoveKeyEventListener(guint) {}

AtkObject* GetRoot() {
    return root;
}
const gchar* GetToolkitName() {
    return "relaytap";
}
const gchar* GetToolkitVersion() {
    return RELAYTAP_VERSION;
}

// ---- the toolkit's changes, told to the bridge ----

void NotifyState(AtkObject* object, AtkStateType state, bool on) {
    // Accepts null so that callers can pass ExistingObject's result straight in.
    if (object) atk_object_notify_state_change(object, state, on);
}

// Turns toolkit events into ATK signals. Focus, activation and a top-level form being shown or
// hidden make the object if need be; a new child gets one only if its parent has one; the
// remaining events speak only for objects that already exist.
class Observer : public IAccessibleObserver {
public:
    void Notify(TControl& control, TAccessibleEvent event, TControl* child) override {
        switch (event) {
        case TAccessibleEvent::Focused: {
            // A repeated focus event for the same control is dropped. Otherwise the old control
            // loses the state before the new one gains it, so listeners do not see two focused at
            // once.
            if (focused_ == &control) break;
            NotifyState(ExistingObject(focused_), ATK_STATE_FOCUSED, false);
            focused_ = &control;
            AtkObject* object = ObjectFor(&control);
            NotifyState(object, ATK_STATE_FOCUSED, true);
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            atk_focus_tracker_notify(object);
            G_GNUC_END_IGNORE_DEPRECATIONS
            break;
        }
        case TAccessibleEvent::Activated: {
            AtkObject* object = ObjectFor(&control);
            g_signal_emit_by_name(object, "activate");
            NotifyState(object, ATK_STATE_ACTIVE, true);
            break;
        }
        case TAccessibleEvent::Deactivated:
            if (AtkObject* object = ExistingObject(&control)) {
                g_signal_emit_by_name(object, "deactivate");
                NotifyState(object, ATK_STATE_ACTIVE, false);
            }
            break;
        case TAccessibleEvent::Shown:
        case TAccessibleEvent::Hidden:
            Visibility(control, event == TAccessibleEvent::Shown);
            break;
        case TAccessibleEvent::ChildAdded:
        case TAccessibleEvent::ChildRemoved:
            // A parent without an object has no listener to tell. The same holds for a removed
            // child, for which none is made just to report it gone.
            if (AtkObject* parent = ExistingObject(&control)) {
                bool added = event == TAccessibleEvent::ChildAdded;
                AtkObject* object = added ? ObjectFor(child) : ExistingObject(child);
                // The index is the child's place in the list at this moment, -1 if it is not
                // there.
                if (object)
                    g_signal_emit_by_name(
                        parent, added ? "children-changed::add" : "children-changed::remove",
                        IndexIn(AccessibleChildren(control), child), object);
            }
            break;
        case TAccessibleEvent::NameChanged:
            if (AtkObject* object = ExistingObject(&control))
                g_object_notify(G_OBJECT(object), "accessible-name");
            break;
        case TAccessibleEvent::StateChanged:
            EnabledChanged(control);
            break;
        case TAccessibleEvent::Destroyed:
            Forget(control);
            break;
        }
    }

    void ActionQueued() override {
        // Run from FLTK's loop, outside the bridge's dispatch, once the request has returned.
        if (!actionsPending_) {
            // The flag lets several requests share one timeout: three actions queued before FLTK's
            // loop runs again lead to a single RunActions call.
            actionsPending_ = true;
            Fl::add_timeout(0.0, &RunActions, this);
        }
    }

    // The order matters. focused_ and the map let go first, so a later control at the same address
    // is not mistaken for this one. The control pointer is cleared before the signal, so a
    // listener that queries the object finds it defunct. The map's reference goes last; the object
    // itself may live on in other hands.
    void Forget(TControl& control) {
        if (focused_ == &control) focused_ = nullptr;
        auto it = objects.find(&control);
        if (it == objects.end()) return;
        AtkObject* object = it->second;
        objects.erase(it);
        AsControl(object)->control = nullptr;
        atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(object);
    }

    // A timeout still pending would call RunActions after the module has stopped, so it is
    // withdrawn.
    void Stop() {
        if (actionsPending_) Fl::remove_timeout(&RunActions, this);
        actionsPending_ = false;
        focused_ = nullptr;
    }

private:
    static void RunActions(void* data) {
        // Cleared before the actions run, so that one queued while they run schedules a new
        // timeout instead of being left waiting.
        static_cast<Observer*>(data)->actionsPending_ = false;
        RunQueuedAccessibleActions();
    }

    // A top-level form shown or hidden; one the application does not own (a message box) joins
    // or leaves the application's children then.
    void Visibility(TControl& control, bool shown) {
        bool topLevel = IsTopLevel(control);
        AtkObject* object = topLevel ? ObjectFor(&control) : ExistingObject(&control);
        if (!object) return;
        // Owned forms count as children of the application whether shown or not; only unowned ones
        // come and go, so only for them does the root report a change.
        if (topLevel && control.Owner() == nullptr) {
            // Counts the forms ahead of this one: all owned ones, then the unowned ones earlier in
            // UnownedForms. With two owned forms and one older message box, a new box gets 3. The
            // form itself is skipped, so the result is the same whether or not the list still
            // holds it.
            int index = 0;
            for (TForm* form : AccessibleTopLevels())
                if (form != &control && (form->Owner() != nullptr || IndexBefore(*form, control)))
                    ++index;
            g_signal_emit_by_name(
                root, shown ? "children-changed::add" : "children-changed::remove", index, object);
        }
        if (topLevel) g_signal_emit_by_name(object, shown ? "create" : "destroy");
        NotifyState(object, ATK_STATE_VISIBLE, shown);
        NotifyState(object, ATK_STATE_SHOWING, shown);
    }

    // Whether a control can be operated follows its parents': the controls inside change too.
    static void EnabledChanged(TControl& control) {
        // A control without an object is passed over, but its children are still visited below,
        // since one of them may have an object.
        if (AtkObject* object = ExistingObject(&control)) {
            bool enabled = AccessibleStates(control).enabled;
            NotifyState(object, ATK_STATE_ENABLED, enabled);
            NotifyState(object, ATK_STATE_SENSITIVE, enabled);
        }
        for (TControl* child : AccessibleChildren(control))
            EnabledChanged(*child);
    }

    // Order within UnownedForms; the lists are copied because IndexIn takes controls, not forms.
    static bool IndexBefore(const TForm& a, const TControl& b) {
        const std::vector<TForm*>& list = TForm::UnownedForms();
        return IndexIn(std::vector<TControl*>(list.begin(), list.end()), &a) <
               IndexIn(std::vector<TControl*>(list.begin(), list.end()), &b);
    }

    // Kept for comparison and lookup; Forget clears it when that control is destroyed.
    TControl* focused_ = nullptr;
    bool actionsPending_ = false;
};

Observer observer;

// ---- GLib's main context inside FLTK's wait ----

std::vector<GPollFD> pollFds;
std::map<int, int> watched; // fd -> FLTK's FL_READ/FL_WRITE/FL_EXCEPT mask
// True only while the context is dispatching, so that Wait can tell when it has been entered again
// from a handler.
bool dispatching = false;

void Woken(int, void*) {} // the wait returns; the dispatch below does the work

// Hang-up and error count as readable, so FLTK's wait ends for them too. G_IO_IN with G_IO_OUT
// becomes FL_READ | FL_WRITE.
int FltkMask(gushort events) {
    int mask = 0;
    if (events & (G_IO_IN | G_IO_HUP | G_IO_ERR)) mask |= FL_READ;
    if (events & G_IO_OUT) mask |= FL_WRITE;
    if (events & G_IO_PRI) mask |= FL_EXCEPT;
    return mask;
}

// Brings FLTK's descriptors in line with GLib's, touching only what differs. Entries for the same
// fd are merged first: one for reading and one for writing make a single mask.
void Watch(int count) {
    std::map<int, int> wanted;
    for (int i = 0; i < count; ++i)
        wanted[pollFds[static_cast<size_t>(i)].fd] |=
            FltkMask(pollFds[static_cast<size_t>(i)].events);
    // An fd whose mask changed is removed here and added again below. With 5 watched for reading,
    // and 5 for both and 8 for reading wanted, 5 is dropped, then 5 and 8 are added.
    for (auto it = watched.begin(); it != watched.end();) {
        auto want = wanted.find(it->first);
        if (want == wanted.end() || want->second != it->second) {
            Fl::remove_fd(it->first);
            it = watched.erase(it);
        } else {
            ++it;
        }
    }
    for (auto [fd, mask] : wanted)
        if (!watched.contains(fd)) {
            Fl::add_fd(fd, mask, &Woken);
            watched[fd] = mask;
        }
}

void Wait(double seconds) {
    GMainContext* context = g_main_context_default();
    // The flag is tested first because GLib lets the owning thread acquire the context again, so
    // acquiring alone would not reveal a nested call. Nothing has been acquired when the flag is
    // set; every successful acquire is paired with the release at the end.
    if (dispatching || !g_main_context_acquire(context)) {
        // Called from inside the bridge's own dispatch: FLTK alone, the context is busy.
        Fl::wait(seconds);
        return;
    }
    gint priority = 0;
    gboolean ready = g_main_context_prepare(context, &priority);
    gint timeout = -1;
    for (;;) {
        // Query reports how many entries it needs, even when the array is too small. Starting
        // empty with three needed, it returns 3, the array grows, and the second pass fills it.
        // The vector keeps its size between waits, so one pass is usually enough.
        gint count = g_main_context_query(context, priority, &timeout, pollFds.data(),
                                          static_cast<gint>(pollFds.size()));
        if (count <= static_cast<gint>(pollFds.size())) {
            pollFds.resize(static_cast<size_t>(count));
            break;
        }
        pollFds.resize(static_cast<size_t>(count));
    }
    Watch(static_cast<int>(pollFds.size()));
    // A source that is ready already must not be kept waiting.
    if (ready) timeout = 0;
    // GLib's timeout is in milliseconds, -1 meaning none. With seconds at 1.0, a timeout of 250
    // waits at most 0.25, and -1 leaves the full second.
    Fl::wait(timeout >= 0 ? std::min(seconds, timeout / 1000.0) : seconds);
    // What is ready now, without waiting.
    for (GPollFD& fd : pollFds)
        fd.revents = 0;
    // FLTK's wait only wakes us and does not fill in revents, which the check below reads; a poll
    // with timeout 0 collects them.
    if (!pollFds.empty()) g_poll(pollFds.data(), static_cast<guint>(pollFds.size()), 0);
    if (g_main_context_check(context, priority, pollFds.data(),
                             static_cast<gint>(pollFds.size()))) {
        // Set around the dispatch so that a handler that waits in turn falls back to FLTK alone.
        dispatching = true;
        g_main_context_dispatch(context);
        dispatching = false;
    }
    g_main_context_release(context);
}

// ---- the module's entry ----

bool started = false;

// Everything the bridge may ask for is put in place before it is initialised: the types and their
// signals, the AtkUtil functions, the root and the observer. A second call after success changes
// nothing.
bool Start() {
    if (started) return true;
    g_type_class_ref(ControlAccessibleType());
    g_type_class_ref(WindowAccessibleType());
    g_type_default_interface_ref(ATK_TYPE_WINDOW);
    // These functions belong to the AtkUtil class itself, so ATK's global calls reach ours from
    // here on.
    auto* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    util->add_global_event_listener = AddGlobalEventListener;
    util->remove_global_event_listener = RemoveGlobalEventListener;
    util->add_key_event_listener = AddKeyEventListener;
    util->remove_key_event_listener = RemoveKeyEventListener;
    util->get_root = GetRoot;
    util->get_toolkit_name = GetToolkitName;
    util->get_toolkit_version = GetToolkitVersion;
    root = static_cast<AtkObject*>(g_object_new(ApplicationAccessibleType(), nullptr));
    atk_object_initialize(root, nullptr);
    SetAccessibleObserver(&observer);
    // Non-zero means the bridge did not start; the observer is withdrawn, so the toolkit no longer
    // reports to this module.
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        SetAccessibleObserver(nullptr);
        return false;
    }
    started = true;
    return true;
}

// The bridge disconnects while the objects still exist, then the observer is removed so that no
// event makes new ones, and only then are the objects let go.
void Stop() {
    if (!started) return;
    started = false;
    atk_bridge_adaptor_cleanup();
    SetAccessibleObserver(nullptr);
    observer.Stop();
    // Forget erases the entry it is given, so the loop takes the first one each time instead of
    // holding an iterator.
    while (!objects.empty())
        observer.Forget(*objects.begin()->first);
    // FLTK would otherwise go on watching descriptors that GLib may since have closed.
    for (auto [fd, mask] : watched)
        Fl::remove_fd(fd);
    watched.clear();
}

// The values follow the member order of the struct: version, start, wait, stop.
const RelaytapAccessibilityModule module{kRelaytapAccessibilityVersion, Start, Wait, Stop};

} // namespace

// The loader finds this function by the text in kRelaytapAccessibilityEntry, so the two names must
// agree; C linkage keeps the name unmangled and default visibility exports it. The result points
// to static data and is not to be freed.
extern "C" __attribute__((visibility("default"))) const RelaytapAccessibilityModule*
relaytap_accessibility_module() {
    return &module;
}
