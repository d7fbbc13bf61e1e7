/*
 * Clicks a tool button under different mixes of own handler, linked action and design state, and
 * checks which of the two runs. Each table row says what to set up and what to expect; the
 * parameterised test builds the button and the action, clicks once, and reads two recorders to see
 * who was called and with which sender. The tests after it cover a handler replaced before the
 * click, an action freed while still linked, and how events compare by object and by code.
 */
#include "toolkit/Action.h"
#include "toolkit/ToolBar.h"

#include <gtest/gtest.h>

namespace {

struct Recorder : TObject {
    std::vector<std::pair<std::string, TObject*>> calls;
    void Handler(TObject* sender) { calls.push_back({"handler", sender}); }
    void Execute(TObject* sender) { calls.push_back({"execute", sender}); }
    void Other(TObject* sender) { calls.push_back({"other", sender}); }
};

// How the action's OnExecute relates to the button's OnClick: unset, bound to the same member
// function, or bound to a different one.
enum class Exec { None, SameCode, OtherCode };
enum class Ran { Nothing, Handler, Action };

struct ClickCase {
    const char* name;
    bool handler;
    bool action;
    Exec execute;
    bool designing;
    Ran expected;
};

const ClickCase clickCases[] = {
    {"neither", false, false, Exec::None, false, Ran::Nothing},
    {"handler only", true, false, Exec::None, false, Ran::Handler},
    {"action only", false, true, Exec::OtherCode, false, Ran::Action},
    {"handler beats an action with other code", true, true, Exec::OtherCode, false, Ran::Handler},
    {"action runs when it shares the handler's code", true, true, Exec::SameCode, false,
     Ran::Action},
    {"handler beats an action with no execute handler", true, true, Exec::None, false,
     Ran::Handler},
    {"designed control does not execute its action", false, true, Exec::OtherCode, true,
     Ran::Nothing},
    {"designed control falls back to its handler", true, true, Exec::SameCode, true, Ran::Handler},
    {"different code wins even when designed", true, true, Exec::OtherCode, true, Ran::Handler},
};

class ClickRules : public testing::TestWithParam<ClickCase> {};

TEST_P(ClickRules, FirstApplicableRuleRuns) {
    const ClickCase& c = GetParam();
    TComponent owner(nullptr);
    // Two recorders, so that even with the same code on both sides the log that grew tells the
    // handler from the action.
    Recorder mine, actions;
    auto* button = new TToolButton(&owner); // keeps the control's own Click
    auto* action = new TBasicAction(&owner);
    if (c.handler) button->OnClick = Bind<&Recorder::Handler>(&mine);
    // The same code on another object still counts as the same code.
    if (c.execute == Exec::SameCode) action->OnExecute = Bind<&Recorder::Handler>(&actions);
    if (c.execute == Exec::OtherCode) action->OnExecute = Bind<&Recorder::Execute>(&actions);
    if (c.action) button->SetAction(action);
    button->SetDesigning(c.designing);

    button->Click();

    switch (c.expected) {
    case Ran::Nothing:
        EXPECT_TRUE(mine.calls.empty());
        EXPECT_TRUE(actions.calls.empty());
        break;
    case Ran::Handler:
        // ASSERT rather than EXPECT: with an empty log the next line would index past its end.
        ASSERT_EQ(mine.calls.size(), 1u);
        EXPECT_EQ(mine.calls[0].second, button); // the control is the sender
        EXPECT_TRUE(actions.calls.empty());
        break;
    case Ran::Action:
        ASSERT_EQ(actions.calls.size(), 1u);
        EXPECT_EQ(actions.calls[0].second, action); // the action is the sender
        EXPECT_TRUE(mine.calls.empty());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Control, ClickRules, testing::ValuesIn(clickCases), [](const auto& info) {
    std::string n = info.param.name;
    // gtest accepts letters, digits and underscores in these names, so "handler only" becomes
    // handler_only. The cast is needed because isalnum is undefined for a negative char.
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(Click, RunsWhateverTheHandlerIsNow) {
    Recorder r;
    TToolButton button(nullptr);
    button.OnClick = Bind<&Recorder::Handler>(&r);
    button.OnClick = Bind<&Recorder::Other>(&r);
    button.Click();
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].first, "other");
}

TEST(Click, FreedActionUnlinksItsControls) {
    TComponent owner(nullptr);
    auto* button = new TToolButton(&owner);
    auto* action = new TBasicAction(&owner);
    button->SetAction(action);
    // The owner holds the action too, so this early delete has to detach it from both the owner
    // and the button.
    delete action;
    EXPECT_EQ(button->Action(), nullptr);
    button->Click(); // nothing to run, nothing dangling
}

TEST(NotifyEvent, ComparesObjectAndCode) {
    Recorder a, b;
    TNotifyEvent e1 = Bind<&Recorder::Handler>(&a);
    EXPECT_EQ(e1, Bind<&Recorder::Handler>(&a));
    // Equality takes object and code together, while SameCode looks at the code alone.
    EXPECT_NE(e1, Bind<&Recorder::Handler>(&b));
    EXPECT_TRUE(e1.SameCode(Bind<&Recorder::Handler>(&b)));
    EXPECT_FALSE(e1.SameCode(Bind<&Recorder::Other>(&a)));
    EXPECT_FALSE(TNotifyEvent{});
}

} // namespace
