// The rules every desktop shares, decided in the library: layout, tab order, the dialog keys,
// activation and focus, close requests and modal forms. A stand-in desktop replays a script of
// events, so the modal loop runs here with no display and ends at its last event at the latest.
#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/Exceptions.h"
#include "toolkit/Form.h"
#include "toolkit/Label.h"
#include "toolkit/Resources.h"
#include "toolkit/ToolBar.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include <deque>
#include <functional>

namespace {

// Turns a null pointer into "none", so that a missing control can be compared and printed like a
// named one.
std::string NameOf(const TComponent* c) {
    return c ? c->Name() : "none";
}

class ScriptedDesktop;
// Set by the desktop's constructor and cleared by its destructor. Peers and tests reach the
// desktop through it, so one instance at a time is assumed and it must not be used outside a
// desktop's life.
ScriptedDesktop* desktop = nullptr;

// Stands for a control's window. It holds a plain reference, so the control has to outlive it, and
// it keeps no state of its own: focus and stacking are recorded in the shared desktop.
struct Peer : IControlPeer {
    explicit Peer(TControl& control) : control(control) {}
    void Changed(TControlChange what) override;
    bool Focused() const override;
    TControl& control;
};

class ScriptedDesktop : public IDesktop {
public:
    ScriptedDesktop() { desktop = this; }
    ~ScriptedDesktop() override { desktop = nullptr; }

    std::unique_ptr<IControlPeer> CreatePeer(TControl& control, TPeerKind) override {
        return std::make_unique<Peer>(control);
    }
    // One scripted event per wait. A loop still running when the script is spent has missed
    // its end: that is a failure, and the application is ended so that the loop returns.
    void WaitAndDispatch() override {
        if (script.empty()) {
            ADD_FAILURE() << "the loop is still running after the script's last event";
            Application->Terminate();
            return;
        }
        // The event is moved out and popped before it runs, because it may start a nested modal
        // loop that calls this method again. The inner waits then take the entries that follow,
        // and no reference into the changing queue is held.
        std::function<void()> event = std::move(script.front());
        script.pop_front();
        Guarded(event);
    }
    void DispatchPending() override {}
    int PixelsPerInch() const override { return 96; }

    // One queue for every loop, nested ones included: whichever loop is waiting takes the next
    // event.
    std::deque<std::function<void()>> script;
    TControl* focused = nullptr;
    // Controls in the order they asked to come to the front, repeats included. Tests clear it when
    // they care just about what happens from then on.
    std::vector<TControl*> broughtToFront;
};

// The latest Focus change wins: pointing the desktop at this control makes Focused() false for the
// one that had it.
void Peer::Changed(TControlChange what) {
    if (what == TControlChange::Focus) desktop->focused = &control;
    if (what == TControlChange::BringToFront) desktop->broughtToFront.push_back(&control);
}
bool Peer::Focused() const {
    return desktop->focused == &control;
}

struct Counter : TComponent {
    using TComponent::TComponent;
    // The cast relies on each sender being a component, which holds because NewButton binds this
    // handler to buttons alone.
    void Clicked(TObject* sender) { clicked.push_back(static_cast<TComponent*>(sender)->Name()); }
    std::vector<std::string> clicked;
};

// Gives each test a fresh application on a scripted desktop, and helpers that build forms and
// buttons whose clicks are logged by name.
class FormRules : public testing::Test {
protected:
    void SetUp() override {
        // Registered before the reset, so that the application used from then on gets its desktop
        // from this factory.
        RegisterDesktop({.create = [] { return std::unique_ptr<IDesktop>(new ScriptedDesktop); }});
        Application.Reset();
    }
    void TearDown() override {
        // The application goes first, while its desktop is still registered; the empty
        // registration then keeps the scripted desktop out of tests that want none.
        Application.Reset();
        RegisterDesktop({});
    }

    // The form is owned by the application, so a test need not free it, but two forms alive at
    // once need different names.
    TForm* NewForm(const char* name) {
        auto* form = new TForm(Application);
        form->SetName(name);
        return form;
    }
    TButton* NewButton(TWinControl& parent, const char* name) {
        // The owner is the form, even when the parent is a panel inside it. FindComponent on the
        // form therefore finds the button at any depth, and the parent must already be on a form
        // when this is called.
        auto* button = new TButton(GetParentForm(parent));
        button->SetName(name);
        button->SetParent(&parent);
        button->OnClick = Bind<&Counter::Clicked>(&counter);
        return button;
    }

    Counter counter{nullptr};
};

// ---- Layout and tab order: no desktop needed ----

TEST(Layout, AlignedChildrenTakeTheEdgesInTurn) {
    struct Child {
        TAlign align;
        int width, height;
        int left, top, placedWidth, placedHeight; // expected
    };
    // A 200 x 100 client area; top and bottom first, then left, right, and the rest.
    const Child children[] = {
        {TAlign::alTop, 0, 10, 0, 0, 200, 10},     {TAlign::alBottom, 0, 20, 0, 80, 200, 20},
        {TAlign::alBottom, 0, 5, 0, 75, 200, 5},   {TAlign::alLeft, 30, 0, 0, 10, 30, 65},
        {TAlign::alRight, 40, 0, 160, 10, 40, 65}, {TAlign::alClient, 1, 1, 30, 10, 130, 65},
        {TAlign::alNone, 7, 8, 3, 4, 7, 8},
    };
    TWinControl parent(nullptr);
    parent.SetBounds(0, 0, 200, 100);
    std::vector<TControl*> made;
    for (const Child& c : children) {
        auto* control = new TControl(&parent);
        // Each control starts at 3, 4, a position that just the alNone child is expected to keep.
        // The sizes of 0 show that the extent along an edge comes from the parent and not from the
        // child.
        control->SetBounds(3, 4, c.width, c.height);
        control->SetAlign(c.align);
        control->SetParent(&parent);
        made.push_back(control);
    }
    // Worked through: the top takes 10 and the bottoms 20 and 5, the first added lying outermost,
    // which leaves 100 - 35 = 65 in height from y = 10. Left and right take 30 and 40, so the
    // client child gets 200 - 70 = 130 in width from x = 30.
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Child& c = children[i];
        const TControl& m = *made[i];
        EXPECT_EQ((std::array{m.Left(), m.Top(), m.Width(), m.Height()}),
                  (std::array{c.left, c.top, c.placedWidth, c.placedHeight}))
            << "child " << i;
    }
}

TEST(TabOrder, NextControlSkipsHiddenAndDisabledOnesAndWraps) {
    // A, B, C on the form, D and E inside panel P, in that tab order: A B P(D E) C.
    TForm form(nullptr);
    std::map<std::string, TWinControl*> c;
    // The form owns each control whatever its parent, and the map gives the cases access by name.
    // P is added with tabStop off: it is no stop itself, yet D and E inside it are.
    auto add = [&](TWinControl& parent, const char* name, bool tabStop = true) {
        auto* control = new TWinControl(&form);
        control->SetName(name);
        control->SetTabStop(tabStop);
        control->SetParent(&parent);
        c[name] = control;
    };
    add(form, "A");
    add(form, "B");
    add(form, "P", false);
    add(*c["P"], "D");
    add(*c["P"], "E");
    add(form, "C");
    struct Case {
        const char* hidden;
        const char* disabled;
        const char* from;
        bool forward;
        const char* next;
    } cases[] = {
        {"", "", "A", true, "B"},  {"", "", "B", true, "D"},  {"", "", "E", true, "C"},
        {"", "", "C", true, "A"},  {"", "", "A", false, "C"}, {"", "", "", true, "A"},
        {"", "", "", false, "C"},  {"B", "", "A", true, "D"}, {"", "B", "A", true, "D"},
        {"P", "", "B", true, "C"}, {"", "P", "B", true, "C"}, {"", "D", "B", true, "E"},
        {"C", "", "E", true, "A"}, {"A", "", "C", true, "B"}, {"A", "", "B", false, "C"},
    };
    // Hiding or disabling P takes D and E out as well, so B leads straight to C. Disabling D alone
    // moves on to E.
    for (const Case& k : cases) {
        // The check for an empty name matters: indexing the map with "" would add a null entry,
        // and the call would go through it.
        if (*k.hidden) c[k.hidden]->SetVisible(false);
        if (*k.disabled) c[k.disabled]->SetEnabled(false);
        // A null start means nothing has the focus: forward then gives the first stop, A, and back
        // gives the last, C.
        TWinControl* next = form.FindNextControl(*k.from ? c[k.from] : nullptr, k.forward);
        EXPECT_EQ(NameOf(next), k.next)
            << "from " << (*k.from ? k.from : "nothing") << (k.forward ? " forward" : " back")
            << ", hidden: " << k.hidden << ", disabled: " << k.disabled;
        // Undone after each case, because one form serves the whole table.
        if (*k.hidden) c[k.hidden]->SetVisible(true);
        if (*k.disabled) c[k.disabled]->SetEnabled(true);
    }
}

TEST(DialogButtons, OnlyAButtonThatCanTakeTheFocusAnswers) {
    struct Case {
        const char* change; // what happens to the first default/cancel button, D1/C1
        const char* defaultButton;
        const char* cancelButton;
    } cases[] = {
        {"", "D1", "C1"},
        {"hidden", "D2", "C2"},
        {"disabled", "D2", "C2"},
        {"panel hidden", "D2", "C2"},
    };
    for (const Case& k : cases) {
        // A new form for each case, since the changes made below are not undone.
        TForm form(nullptr);
        form.SetVisible(true); // no desktop: no window either, but it could take the focus
        auto* panel = new TWinControl(&form);
        panel->SetParent(&form);
        auto button = [&](TWinControl& parent, const char* name, bool isDefault) {
            auto* b = new TButton(&form);
            b->SetName(name);
            (b->*(isDefault ? &TButton::SetDefault : &TButton::SetCancel))(true);
            b->SetParent(&parent);
            return b;
        };
        // D1 and C1 sit in the panel and are created first, so they answer while they can take the
        // focus. D2 and C2 lie directly on the form and are the fallback.
        TButton* d1 = button(*panel, "D1", true);
        TButton* c1 = button(*panel, "C1", false);
        button(form, "D2", true);
        button(form, "C2", false);
        std::string change = k.change;
        for (TButton* b : {d1, c1}) {
            if (change == "hidden") b->SetVisible(false);
            if (change == "disabled") b->SetEnabled(false);
        }
        // The buttons' own Visible stays true here; they drop out because a parent is hidden.
        if (change == "panel hidden") panel->SetVisible(false);
        EXPECT_EQ(NameOf(FindButton(form, TButtonRole::Default)), k.defaultButton) << change;
        EXPECT_EQ(NameOf(FindButton(form, TButtonRole::Cancel)), k.cancelButton) << change;
    }
}

TEST(Scaling, MulDivRoundsToNearestWithHalvesAwayFromZero) {
    // Some rows worked out: 11 * 3 / 2 = 16.5 gives 17 and -16.5 gives -17, while 13 * 96 / 120 =
    // 10.4 gives 10. A negative divisor follows the same rule, -0.5 giving -1. In the last row the
    // product does not fit in 32 bits although the result does, so the multiplication needs a
    // wider type.
    struct Case {
        int n, m, d, result;
    } cases[] = {
        {10, 2, 1, 20},      {10, 3, 2, 15},
        {11, 3, 2, 17},      {-11, 3, 2, -17},
        {13, 96, 120, 10},   {7, 120, 96, 9},
        {-7, 120, 96, -9},   {5, 1, 3, 2},
        {4, 1, 3, 1},        {-5, 1, 3, -2},
        {1, 1, -2, -1},      {3, 144, 96, 5},
        {-11, 144, 96, -17}, {2147483647, 2, 2, 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.n, c.m, c.d), c.result) << c.n << " * " << c.m << " / " << c.d;
}

// Which controls show their caption is the library's to say; a desktop only follows it.
TEST(Captions, OnlyFormsButtonsAndLabelsShowTheirs) {
    TForm form(nullptr);
    // Declared after its parent form, so it is destroyed before it.
    TForm inner(nullptr);
    inner.SetParent(&form);
    const std::pair<std::unique_ptr<TControl>, bool> cases[] = {
        {std::make_unique<TButton>(nullptr), true},
        {std::make_unique<TLabel>(nullptr), true},
        {std::make_unique<TToolBar>(nullptr), false},
        {std::make_unique<TToolButton>(nullptr), false},
        {std::make_unique<TWinControl>(nullptr), false},
        {std::make_unique<TControl>(nullptr), false},
    };
    EXPECT_TRUE(form.ShowsCaption()) << "a form's caption is its title";
    EXPECT_FALSE(inner.ShowsCaption()) << "a form inside another is a plain container";
    for (const auto& [control, shows] : cases)
        EXPECT_EQ(control->ShowsCaption(), shows) << control->ClassName();
}

// ---- What a desktop reports, and what the form makes of it ----

TEST_F(FormRules, DialogKeysMoveTheFocusAndClickTheRightButton) {
    constexpr TModifierKeys none, shift{.shift = true}, ctrl{.ctrl = true}, alt{.alt = true},
        meta{.meta = true};
    // Enter clicks the focused button if it is on this form, otherwise the default button A;
    // Escape clicks the cancel button C wherever the focus is. Focus on another form's button
    // counts as no focus here, so Tab starts at A. Ctrl does not stop Tab, though it does stop
    // Enter and Escape.
    struct Case {
        TDialogKey key;
        TModifierKeys held;
        const char* focused; // "" for none, "other" for a button on another form
        bool used;
        const char* clicked;    // "" for none
        const char* focusedNow; // "" when unchanged
    } cases[] = {
        {TDialogKey::Tab, none, "A", true, "", "B"},
        {TDialogKey::Tab, none, "C", true, "", "A"},
        {TDialogKey::Tab, shift, "A", true, "", "C"},
        {TDialogKey::Tab, ctrl, "A", true, "", "B"},
        {TDialogKey::Tab, none, "", true, "", "A"},
        {TDialogKey::Tab, none, "other", true, "", "A"},
        {TDialogKey::Enter, none, "B", true, "B", ""},
        {TDialogKey::Enter, shift, "B", true, "B", ""},
        {TDialogKey::Enter, none, "", true, "A", ""},
        {TDialogKey::Enter, none, "other", true, "A", ""},
        {TDialogKey::Escape, none, "B", true, "C", ""},
        // With Ctrl, Alt or Meta held the key is another command: nothing is clicked.
        {TDialogKey::Enter, ctrl, "B", false, "", ""},
        {TDialogKey::Enter, alt, "", false, "", ""},
        {TDialogKey::Enter, meta, "", false, "", ""},
        {TDialogKey::Escape, ctrl, "B", false, "", ""},
        {TDialogKey::Escape, alt, "", false, "", ""},
        {TDialogKey::Escape, meta, "", false, "", ""},
    };
    TForm* form = NewForm("F");
    TButton* a = NewButton(*form, "A");
    NewButton(*form, "B");
    TButton* c = NewButton(*form, "C");
    a->SetDefault(true);
    c->SetCancel(true);
    TForm* other = NewForm("Other");
    TButton* elsewhere = NewButton(*other, "other");
    form->Show();
    for (const Case& k : cases) {
        // The counter is shared by the cases, so the clicks of the one before are dropped.
        counter.clicked.clear();
        std::string focusedName = k.focused;
        TWinControl* focused = focusedName == "other" ? elsewhere
                               : focusedName.empty()
                                   ? nullptr
                                   : static_cast<TWinControl*>(form->FindComponent(focusedName));
        // Sets the starting focus directly, without telling the form. When Tab moves the focus,
        // the new control's peer overwrites this value, which is what the last check reads.
        desktop->focused = focused;
        SCOPED_TRACE(std::string("key ") + std::to_string(int(k.key)) + " (shift " +
                     std::to_string(k.held.shift) + ", ctrl " + std::to_string(k.held.ctrl) +
                     ", alt " + std::to_string(k.held.alt) + ", meta " +
                     std::to_string(k.held.meta) + ") with " + (focused ? focusedName : "nothing") +
                     " focused");
        EXPECT_EQ(form->DialogKey(k.key, k.held, focused), k.used);
        EXPECT_EQ(counter.clicked,
                  *k.clicked ? std::vector<std::string>{k.clicked} : std::vector<std::string>{});
        if (*k.focusedNow) {
            // Stops before the next line would read a name through a null pointer.
            ASSERT_NE(desktop->focused, nullptr);
            EXPECT_EQ(desktop->focused->Name(), k.focusedNow);
        }
    }
}

// With no button to answer, the two keys differ: Escape is still reported as used, Enter is not.
// Neither clicks a button or hides the form.
TEST_F(FormRules, EscapeWithoutACancelButtonIsUsedAndClosesNothing) {
    TForm* form = NewForm("F");
    NewButton(*form, "A");
    form->Show();
    EXPECT_TRUE(form->DialogKey(TDialogKey::Escape, {}, nullptr));
    EXPECT_FALSE(form->DialogKey(TDialogKey::Enter, {}, nullptr)) << "no default button";
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(counter.clicked.empty());
}

TEST_F(FormRules, ActivationRecordsTheActiveFormAndChoosesWhereTheFocusGoes) {
    TForm* form = NewForm("F");
    form->Show();
    // Made by hand in place of a desktop's report that the window became active.
    form->Activated();
    EXPECT_EQ(Application->ActiveForm(), form);
}

// The form remembers where the focus was last and gives it back on activation, unless that
// control can no longer take it or has left the form.
TEST_F(FormRules, ActivationGivesTheFocusBackWhereItWasLast) {
    struct Case {
        const char* focused; // what took the focus last: "" for nothing yet
        const char* then;    // what happens to B (in a container) and A afterwards
        const char* target;  // where the focus goes on activation; "" for the form itself
    } cases[] = {
        {"", "", "A"},
        {"B", "", "B"},
        {"A", "", "A"},
        {"B", "B disabled", "A"},
        {"B", "B freed", "A"},
        {"B", "B's container freed", "A"},
        {"B", "B moved to another form", "A"},
        {"B", "B focused on another form", "B"},
        {"B", "A and B hidden", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("focus last on \"") + c.focused + "\", then " + c.then);
        TForm* form = NewForm("F");
        TButton* a = NewButton(*form, "A");
        auto* box = new TWinControl(form);
        // Parented before B is made, because NewButton looks for the owning form through the
        // parent.
        box->SetParent(form);
        TButton* b = NewButton(*box, "B");
        TForm* other = NewForm("Other");
        form->Show();
        other->Show(); // a control moved there could take the focus there
        // Reports the focus as a desktop would; this is what the form remembers for later.
        if (std::string(c.focused) == "A") form->ControlFocused(*a);
        if (std::string(c.focused) == "B") form->ControlFocused(*b);
        std::string then = c.then;
        if (then == "B disabled") b->SetEnabled(false);
        if (then == "B freed") delete b;
        if (then == "B's container freed") delete box;
        if (then == "B moved to another form") b->SetParent(other);
        // B stays in F here and the other form is merely told about it, so F must still give the
        // focus back to B. In the row before, B really leaves F and the focus falls to A.
        if (then == "B focused on another form") other->ControlFocused(*b);
        if (then == "A and B hidden") {
            a->SetVisible(false);
            b->SetVisible(false);
        }
        TWinControl* target = form->FocusOnActivation();
        // A null target stands for the form itself and is compared as an empty name.
        EXPECT_EQ(target ? target->Name() : std::string(), c.target);
        // Freed at the end of each case so that the names F and Other are free for the next one,
        // as both forms belong to the application.
        delete other;
        delete form;
    }
}

// Has class information of its own, so that CreateForm can look up a definition under this class's
// name.
class TRuleForm : public TForm {
    PUBLISHED_CLASS()
public:
    using TForm::TForm;
};
constinit const TClassInfo TRuleForm::classInfo{"TRuleForm", &TForm::classInfo};

TEST_F(FormRules, ModalOwnerIsTheActiveFormElseTheMainFormIfShown) {
    // The definition is written as text and converted to the binary form that resources hold. The
    // registration is handed a bare pointer and size, so this vector is declared first and
    // outlives it.
    const std::vector<std::uint8_t> definition =
        def::WriteBinary(def::ParseText("object RuleForm: TRuleForm\nend\n", "rule"));
    ResourceRegistration resource("TRULEFORM", definition.data(), definition.size());
    TRuleForm* main = nullptr;
    // The first form created this way becomes the main form. NewForm below constructs its forms
    // directly and leaves that role alone.
    Application->CreateForm(main);
    TForm* second = NewForm("Second");
    TForm* box = NewForm("Box");
    // The active form owns the box if it is shown and is not the box itself. Otherwise the main
    // form does, if shown. With the main form hidden and none active the answer is null, even
    // though Second is visible.
    struct Case {
        bool mainShown, secondShown;
        TForm* active;
        TForm* owner;
    } cases[] = {
        {true, true, second, second},     {true, true, main, main},
        {true, true, nullptr, main},      {true, false, second, main},
        {false, true, nullptr, nullptr},  {true, true, box, main},
        {false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        main->SetVisible(c.mainShown);
        second->SetVisible(c.secondShown);
        // Set directly, so that the table can also name a hidden form or the box itself as active.
        Application->SetActiveForm(c.active);
        TForm* owner = box->ModalOwner();
        EXPECT_EQ(NameOf(owner), NameOf(c.owner))
            << "main " << (c.mainShown ? "shown" : "hidden") << ", second "
            << (c.secondShown ? "shown" : "hidden") << ", active " << NameOf(c.active);
    }
}

// The box of ShowMessage, in small: an OK button that ends it with mrOk.
class ModalLoop : public FormRules {
protected:
    void SetUp() override {
        // Runs first, because the forms below need the application and its desktop.
        FormRules::SetUp();
        main = NewForm("Main");
        mainButton = NewButton(*main, "MainButton");
        main->Show();
        main->Activated();
        // Has no owner: the fixture alone holds it, so a test can free it in the middle of a loop
        // with box.reset().
        box.reset(new TForm(nullptr));
        ok = NewButton(*box, "OK");
        ok->SetModalResult(mrOk);
    }
    void TearDown() override {
        // Freed before the base class resets the application and the desktop that its peers report
        // to.
        box.reset();
        FormRules::TearDown();
    }

    TForm* main = nullptr;
    TButton* mainButton = nullptr;
    std::unique_ptr<TForm> box;
    TButton* ok = nullptr;
};

TEST_F(ModalLoop, ButtonEndsItWithItsModalResultAndTheOtherFormsAreFreeAgain) {
    // The script is filled before ShowModal and consumed inside it. The lambdas capture by
    // reference, which holds because they run before the test returns.
    desktop->script = {
        [&] {
            EXPECT_TRUE(main->Blocked()) << "the other forms take no input while it is up";
            EXPECT_FALSE(box->Blocked());
            EXPECT_EQ(box->ModalOwner(), main);
        },
        [&] { ok->Click(); },
    };
    // ShowModal returns once the click has set the modal result; OnClick has run as well, as the
    // counter shows below.
    EXPECT_EQ(box->ShowModal(), mrOk) << "the button's modal result ends the loop";
    EXPECT_FALSE(box->Visible());
    EXPECT_FALSE(box->Modal());
    EXPECT_FALSE(main->Blocked()) << "the other forms take input again";
    EXPECT_EQ(counter.clicked, std::vector<std::string>{"OK"});
    ASSERT_FALSE(desktop->broughtToFront.empty());
    EXPECT_EQ(desktop->broughtToFront.back(), main) << "the form active before is again";
}

TEST_F(ModalLoop, BlockedFormsIgnoreCloseRequestsAndHandTheActivationOn) {
    desktop->script = {
        [&] {
            // Cleared so that the exact comparison below sees what activating the main form causes
            // and nothing from showing the box.
            desktop->broughtToFront.clear();
            main->CloseRequested();
            EXPECT_TRUE(main->Visible());
            EXPECT_FALSE(Application->Terminated());
            // No real window activates the box here, so it is made the active form by hand. The
            // last check then shows that activating the blocked form did not change that.
            Application->SetActiveForm(box.get());
            main->Activated();
            EXPECT_EQ(desktop->broughtToFront, std::vector<TControl*>{box.get()})
                << "activating a blocked form brings the box back to the front";
            EXPECT_EQ(Application->ActiveForm(), box.get());
        },
        [&] { box->CloseRequested(); },
    };
    EXPECT_EQ(box->ShowModal(), mrCancel) << "the box's own close box cancels it";
    EXPECT_EQ(mainButton->Enabled(), true);
}

// The first refusal happens inside the running loop, which must survive it and still end with the
// OK click. The second comes after the loop, with the form shown in the ordinary way.
TEST_F(ModalLoop, ShowModalRefusesAFormThatIsShownOrModalAlready) {
    desktop->script = {
        [&] { EXPECT_THROW(box->ShowModal(), EInvalidOperation) << "modal already"; },
        [&] { ok->Click(); },
    };
    box->ShowModal();
    box->Show();
    EXPECT_THROW(box->ShowModal(), EInvalidOperation) << "shown already";
    EXPECT_FALSE(box->Modal());
    EXPECT_FALSE(main->Blocked()) << "a refused call blocks nothing";
}

// A handler may free forms while the loop runs; the loop must not touch them once they are gone
// (with AddressSanitizer, a use after free; without it, mostly a crash).
TEST_F(ModalLoop, FormsFreedWhileItRunsAreLeftAlone) {
    TForm* blocked = NewForm("Blocked");
    blocked->Show();
    // Activated last, so this and not the main form is what the box would bring back when it
    // closes.
    TForm* before = NewForm("Before");
    before->Show();
    before->Activated();
    desktop->script = {
        [&] {
            ASSERT_TRUE(blocked->Blocked());
            delete blocked;
            delete before; // the form active before the box, to be brought back after it
            // Emptied here, so anything recorded later would come from the end of the loop trying
            // to restore a form.
            desktop->broughtToFront.clear();
        },
        [&] { ok->Click(); },
    };
    EXPECT_EQ(box->ShowModal(), mrOk);
    EXPECT_FALSE(main->Blocked()) << "the forms still there take input again";
    EXPECT_TRUE(desktop->broughtToFront.empty()) << "the form active before is gone";
    main->Activated();
    EXPECT_EQ(Application->ActiveForm(), main);
}

// Both loops feed on the same script. The outer loop takes the first event, which starts the inner
// one, and the inner loop takes the other two. When it returns, the script is empty, so the outer
// loop has to notice that its form is gone without waiting again.
TEST_F(ModalLoop, FormsFreedInANestedLoopAreForgottenByTheOuterOneToo) {
    TForm* blocked = NewForm("Blocked");
    blocked->Show();
    std::unique_ptr<TForm> inner(new TForm(nullptr));
    TButton* innerOk = NewButton(*inner, "InnerOK");
    innerOk->SetModalResult(mrOk);
    int innerResult = 0;
    desktop->script = {
        [&] { innerResult = inner->ShowModal(); },
        // Inside the inner loop: a form the outer loop blocked goes, and the outer box itself.
        [&] {
            delete blocked;
            // Frees the form whose ShowModal is still on the call stack, so that call may not
            // touch its own object on the way out.
            box.reset();
        },
        [&] { innerOk->Click(); },
    };
    // Fetched before the call because box is emptied while it runs; the pointer must not be used
    // afterwards.
    TForm* outer = box.get();
    EXPECT_EQ(outer->ShowModal(), mrCancel) << "a modal form freed in its own loop ends it";
    EXPECT_EQ(innerResult, mrOk);
    EXPECT_FALSE(main->Blocked()) << "the forms still there take input again";
    main->Activated();
    EXPECT_EQ(Application->ActiveForm(), main) << "no modal form is left to hand it on to";
}

} // namespace
