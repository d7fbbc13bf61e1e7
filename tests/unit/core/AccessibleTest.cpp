// The accessible description and its notifications, with a stand-in desktop that makes peers
// and draws nothing.
#include "toolkit/Accessible.h"
#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Form.h"
#include "toolkit/Label.h"
#include "toolkit/ToolBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

namespace {

// Where the stand-in peers note that they showed or hid their control, when a test asks.
std::vector<std::string>* shownByPeers = nullptr;
// What the stand-in desktop runs when a modal loop waits for an event, when a test asks.
std::function<void()> onWait;

struct NullPeer : IControlPeer {
    explicit NullPeer(TControl& control) : control(control) {}
    void Changed(TControlChange what) override {
        if (shownByPeers && what == TControlChange::Visible)
            shownByPeers->push_back("peer " + control.Name());
    }
    TControl& control;
};
struct StandInDesktop : IDesktop {
    std::unique_ptr<IControlPeer> CreatePeer(TControl& control, TPeerKind) override {
        return std::make_unique<NullPeer>(control);
    }
    void WaitAndDispatch() override {
        if (onWait) onWait();
    }
    void DispatchPending() override {}
    int PixelsPerInch() const override { return 96; }
};
const bool registered = (RegisterDesktop({.create = []() -> std::unique_ptr<IDesktop> {
                             return std::make_unique<StandInDesktop>();
                         }}),
                         true);

struct Recorder : TObject, IAccessibleObserver {
    std::vector<std::pair<std::string, TAccessibleEvent>> events;
    int queued = 0;
    int clicks = 0;
    void Notify(TControl& control, TAccessibleEvent event, TControl* child) override {
        events.push_back({child ? child->Name() : control.Name(), event});
    }
    void ActionQueued() override { ++queued; }
    void Clicked(TObject*) { ++clicks; }
    void Throw(TObject*) { throw std::runtime_error("handler failed"); }
};

// A form like the main one: a button, a tool bar with two captioned buttons, a label.
struct AccessibleForm : testing::Test {
    Recorder recorder;
    TForm* form = new TForm(Application);
    TButton* button = new TButton(form);
    TToolBar* bar = new TToolBar(form);
    TToolButton* tool = new TToolButton(form);
    TLabel* label = new TLabel(form);

    AccessibleForm() {
        form->SetName("Form1");
        form->SetCaption("Form1");
        button->SetName("showform2");
        button->SetCaption("showform2");
        button->SetParent(form);
        bar->SetName("ToolBar1");
        bar->SetParent(form);
        tool->SetName("ToolButton1");
        tool->SetCaption("ToolButton2");
        tool->SetParent(bar);
        label->SetName("label");
        label->SetParent(form);
        form->Show();
        button->OnClick = Bind<&Recorder::Clicked>(&recorder);
        SetAccessibleObserver(&recorder);
    }
    ~AccessibleForm() override {
        SetAccessibleObserver(nullptr);
        delete form;
        RunQueuedAccessibleActions(); // nothing left to run
    }
};

TEST_F(AccessibleForm, RolesNamesAndStatesDescribeTheControls) {
    struct Case {
        TControl* control;
        TAccessibleRole role;
        const char* name;
        bool focusable;
    } cases[] = {
        {form, TAccessibleRole::Frame, "Form1", false},
        {button, TAccessibleRole::PushButton, "showform2", true},
        {bar, TAccessibleRole::ToolBar, "", false},
        // The bar shows no captions; a screen reader still reads one.
        {tool, TAccessibleRole::PushButton, "ToolButton2", false},
        {label, TAccessibleRole::Label, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->Name());
        EXPECT_EQ(AccessibleRole(*c.control), c.role);
        EXPECT_EQ(AccessibleName(*c.control), c.name);
        TAccessibleStates states = AccessibleStates(*c.control);
        EXPECT_TRUE(states.showing && states.visible && states.enabled);
        EXPECT_EQ(states.focusable, c.focusable);
    }
    EXPECT_EQ(AccessibleChildren(*form), (std::vector<TControl*>{button, bar, label}));
    EXPECT_EQ(AccessibleParent(*tool), bar);
    EXPECT_EQ(AccessibleActions(*tool), std::vector<std::string>{"click"});
    EXPECT_TRUE(AccessibleActions(*label).empty());

    bar->SetVisible(false);
    EXPECT_FALSE(AccessibleStates(*tool).showing) << "a button on a hidden bar is not on screen";
    EXPECT_TRUE(AccessibleStates(*tool).visible);
}

TEST_F(AccessibleForm, TheMessageBoxIsAnAlertWithItsTextAndADefaultOk) {
    std::unique_ptr<TForm> box = CreateMessageDialog("form1");
    ASSERT_TRUE(box);
    EXPECT_EQ(AccessibleRole(*box), TAccessibleRole::Alert);
    EXPECT_EQ(AccessibleName(*box), Application->Title());
    std::vector<TControl*> inside = AccessibleChildren(*box);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(AccessibleRole(*inside[0]), TAccessibleRole::Label);
    EXPECT_EQ(AccessibleName(*inside[0]), "form1");
    EXPECT_EQ(AccessibleName(*inside[1]), "OK");
    EXPECT_TRUE(AccessibleStates(*inside[1]).isDefault);
    // Listed with the application's forms only while shown.
    auto listed = [&] { return std::ranges::count(AccessibleTopLevels(), box.get()); };
    EXPECT_EQ(listed(), 0);
    box->Show();
    EXPECT_EQ(listed(), 1);
}

// Only a message box is an alert; any other form shown modally, or framed as one, is a dialog.
TEST_F(AccessibleForm, FormsShownModallyAreDialogsAndOnlyMessageBoxesAlerts) {
    TForm framed(nullptr);
    framed.SetBorderStyle(TFormBorderStyle::bsDialog);
    EXPECT_EQ(AccessibleRole(framed), TAccessibleRole::Dialog);

    std::unique_ptr<TForm> box = CreateMessageDialog("form1");
    ASSERT_TRUE(box);
    const struct {
        TForm* form;
        TAccessibleRole role;
    } cases[] = {{form, TAccessibleRole::Dialog}, {box.get(), TAccessibleRole::Alert}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form == box.get() ? "the message box" : "Form1");
        c.form->Hide();
        std::optional<TAccessibleRole> whileModal;
        onWait = [&] {
            whileModal = AccessibleRole(*c.form);
            c.form->SetModalResult(mrOk);
        };
        EXPECT_EQ(c.form->ShowModal(), mrOk);
        onWait = nullptr;
        EXPECT_EQ(whileModal, c.role);
    }
    EXPECT_EQ(AccessibleRole(*form), TAccessibleRole::Frame) << "Form1 once no longer modal";
}

TEST_F(AccessibleForm, AClickIsQueuedAndRunsFromTheLoopAsAUsersWould) {
    EXPECT_TRUE(AccessibleDoAction(*button, 0));
    EXPECT_EQ(recorder.queued, 1);
    EXPECT_EQ(recorder.clicks, 0) << "the caller must get its answer before the click runs";
    RunQueuedAccessibleActions();
    EXPECT_EQ(recorder.clicks, 1);

    EXPECT_FALSE(AccessibleDoAction(*button, 1)) << "there is one action";
    EXPECT_FALSE(AccessibleDoAction(*label, 0)) << "a label has none";

    // Behind a modal box the form is disabled: a user's click would not land, nor does this.
    form->SetEnabled(false);
    EXPECT_FALSE(AccessibleDoAction(*button, 0));
    form->SetEnabled(true);
    // Queued while it could, then disabled before the loop came round: dropped.
    EXPECT_TRUE(AccessibleDoAction(*button, 0));
    form->SetEnabled(false);
    RunQueuedAccessibleActions();
    EXPECT_EQ(recorder.clicks, 1);
}

TEST_F(AccessibleForm, AQueuedClickOnAControlFreedMeanwhileIsDropped) {
    EXPECT_TRUE(AccessibleDoAction(*button, 0));
    delete button;
    RunQueuedAccessibleActions(); // reaching the freed button would be a use after free
    EXPECT_EQ(recorder.clicks, 0);
}

TEST_F(AccessibleForm, AHandlerThatThrowsIsReportedByTheApplication) {
    static std::string reported;
    Application->OnException = [](const std::string& message) { reported = message; };
    tool->OnClick = Bind<&Recorder::Throw>(&recorder);
    EXPECT_TRUE(AccessibleDoAction(*tool, 0));
    RunQueuedAccessibleActions();
    Application->OnException = nullptr;
    EXPECT_EQ(reported, "handler failed");
}

TEST_F(AccessibleForm, ChangesAreToldAsTheyHappen) {
    using E = TAccessibleEvent;
    auto* other = new TForm(Application);
    other->SetName("Form2");
    Application->SetActiveForm(form);
    Application->SetActiveForm(other);
    button->SetCaption("renamed");
    auto* extra = new TButton(form);
    extra->SetName("extra");
    extra->SetParent(form);
    bar->SetVisible(false);
    tool->SetEnabled(false);
    delete extra;
    delete other;
    using Event = std::pair<std::string, E>;
    EXPECT_EQ(recorder.events, (std::vector<Event>{
                                   {"Form1", E::Activated},
                                   {"Form1", E::Deactivated},
                                   {"Form2", E::Activated},
                                   {"showform2", E::NameChanged},
                                   {"extra", E::ChildAdded},
                                   {"ToolBar1", E::Hidden},
                                   {"ToolButton1", E::StateChanged},
                                   {"extra", E::ChildRemoved},
                                   {"extra", E::Destroyed},
                                   {"Form2", E::Deactivated},
                                   {"Form2", E::Destroyed},
                               }));
}

// A window shown takes the focus at once on some desktops, and one hidden gives it back: screen
// readers hear of the showing or hiding before the peer does it.
TEST_F(AccessibleForm, ShowingAndHidingAreToldBeforeThePeerActs) {
    struct : IAccessibleObserver {
        std::vector<std::string> order;
        void Notify(TControl& control, TAccessibleEvent event, TControl*) override {
            if (event == TAccessibleEvent::Shown) order.push_back("shown " + control.Name());
            if (event == TAccessibleEvent::Hidden) order.push_back("hidden " + control.Name());
        }
        void ActionQueued() override {}
    } observer;
    SetAccessibleObserver(&observer);
    shownByPeers = &observer.order;
    form->Hide();
    form->Show();
    button->SetVisible(false);
    shownByPeers = nullptr;
    EXPECT_EQ(observer.order,
              (std::vector<std::string>{"hidden Form1", "peer Form1", "shown Form1", "peer Form1",
                                        "hidden showform2", "peer showform2"}));
}

// Activation first, then the focus inside: a focus reported in a form that is not the active
// one waits for that form's activation; a later focus anywhere replaces it, and one whose
// control goes is dropped.
TEST_F(AccessibleForm, AFocusIsToldOnlyInTheActiveFormTheHeldOneRightAfterItsActivation) {
    using E = TAccessibleEvent;
    using Event = std::pair<std::string, E>;
    auto* other = new TForm(Application);
    other->SetName("Form2");
    auto* relaytap = new TButton(other);
    relaytap->SetName("relaytap");
    relaytap->SetParent(other);
    Application->SetActiveForm(other);
    recorder.events.clear();

    form->ControlFocused(*button); // the keyboard reached Form1 before its activation
    EXPECT_EQ(recorder.events, std::vector<Event>{});
    Application->SetActiveForm(form);
    EXPECT_EQ(recorder.events,
              (std::vector<Event>{
                  {"Form2", E::Deactivated}, {"Form1", E::Activated}, {"showform2", E::Focused}}));

    recorder.events.clear();
    other->ControlFocused(*relaytap); // held: Form2 is not active
    form->ControlFocused(*button);    // told at once, and the focus has moved on from Form2
    Application->SetActiveForm(other);
    EXPECT_EQ(recorder.events,
              (std::vector<Event>{
                  {"showform2", E::Focused}, {"Form1", E::Deactivated}, {"Form2", E::Activated}}));

    Application->SetActiveForm(form);
    other->ControlFocused(*relaytap);
    delete relaytap; // held, then gone: never told
    recorder.events.clear();
    Application->SetActiveForm(other);
    EXPECT_EQ(recorder.events,
              (std::vector<Event>{{"Form1", E::Deactivated}, {"Form2", E::Activated}}));
    delete other;
}

} // namespace
