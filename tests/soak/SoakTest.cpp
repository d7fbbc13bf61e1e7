// The built program used for a long while, as a user would, on a private Xvfb with openbox:
// Form2 shown and closed again and again, and the relay pressed five times each time it is up.
// The program must stay up and not grow.
#include "FormLayout.h"
#include "Program.h"
#include "WindowWatch.h"

#include <gtest/gtest.h>

using namespace xharness;

// Under the sanitizers memory is not compared: their quarantine holds freed blocks back on
// purpose. What they check there instead is the clean end: no leak, no error.
#ifndef RELAYTAP_SOAK_COMPARE_MEMORY
#define RELAYTAP_SOAK_COMPARE_MEMORY 1
#endif

namespace {

constexpr int kFormCycles = 200;
constexpr int kRelaysPerForm = 5; // 200 x 5 = 1,000 relay cycles
constexpr int kSettledAfter = 10; // form cycles, i.e. the first 50 relays
constexpr long kAllowedGrowthKb = 1024;

using formlayout::Point;
// Where the window definitions place the buttons, in their forms' client areas.
Point ShowForm2Button() {
    return formlayout::Form1Layout().CentreOf("showform2");
}
Point RelaytapButton() {
    return formlayout::Form2Layout().CentreOf("relaytap");
}

class Soak : public testing::Test {
protected:
    void SetUp() override {
        ServerOptions options;
        options.windowManager = true;
        server_ = std::make_unique<XServer>(options);
        x_ = std::make_unique<XClient>(server_->DisplayName());
        watch_ = std::make_unique<WindowWatch>(server_->DisplayName());
        auto started = WindowWatch::Clock::now();
        program_ = std::make_unique<Program>(RELAYTAP_PROGRAM, server_->DisplayName());
        form1_ = Await("Form1", started);
        // Clicked only once it is placed and painted: a loaded machine maps it long before.
        Rect frame = formlayout::Form1Layout().Frame();
        ASSERT_TRUE(x_->WaitUntilSettled(form1_, [&](const Rect& at) { return at == frame; }))
            << "Form1 ended at " << x_->OuterFrame(form1_) << ", not " << frame
            << "; what the server said of it:\n"
            << watch_->Journal(form1_);
        Point button = ShowForm2Button();
        ASSERT_TRUE(x_->WaitUntilPainted(form1_, {button.x - 30, button.y - 8, 60, 16}))
            << "Form1 never painted";
    }

    void TearDown() override {
        if (HasFailure() && program_) std::cerr << "program's stderr:\n" << program_->Stderr();
    }

    WindowId Await(const std::string& title, WindowWatch::Clock::time_point since) {
        auto mapped = watch_->WaitMapped(title, since, 20s);
        if (!mapped) throw std::runtime_error("no window \"" + title + "\" appeared");
        return mapped->window;
    }

    void AwaitActive(WindowId window) {
        if (!WaitUntil([&] { return x_->ActiveWindow() == window; }, 20s))
            throw std::runtime_error("the window did not become active");
    }

    void ClickIn(WindowId window, Point p) {
        Rect client = x_->ClientGeometry(window);
        x_->Click(client.x + p.x, client.y + p.y);
    }

    // Presses "relaytap", and once the box has the keyboard dismisses it with Enter (earlier,
    // Enter would go to the blocked Form2).
    void Relay(WindowId form2) {
        auto pressed = WindowWatch::Clock::now();
        ClickIn(form2, RelaytapButton());
        WindowId box = Await("relaytap", pressed);
        AwaitActive(box);
        x_->Key("Return");
        if (!watch_->WaitGone(box, 20s)) throw std::runtime_error("the box did not go on Enter");
        AwaitActive(form2); // the keyboard is back before the next press
    }

    void FormCycle() {
        auto clicked = WindowWatch::Clock::now();
        ClickIn(form1_, ShowForm2Button());
        WindowId form2 = Await("Form2", clicked);
        AwaitActive(form2);
        for (int i = 0; i < kRelaysPerForm; ++i)
            Relay(form2);
        x_->RequestClose(form2);
        if (!watch_->WaitGone(form2, 20s)) throw std::runtime_error("Form2 did not close");
    }

    std::unique_ptr<XServer> server_;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<WindowWatch> watch_;
    std::unique_ptr<Program> program_;
    WindowId form1_ = 0;
};

TEST_F(Soak, ThousandRelaysAndTwoHundredForm2CyclesKeepItUpAndFlat) {
    long settledKb = -1;
    for (int cycle = 1; cycle <= kFormCycles; ++cycle) {
        ASSERT_NO_THROW(FormCycle()) << "in form cycle " << cycle;
        ASSERT_TRUE(program_->Running()) << "ended in form cycle " << cycle;
        if (cycle == kSettledAfter) settledKb = program_->Status("VmRSS");
    }
    long finalKb = program_->Status("VmRSS");
    RecordProperty("settled_rss_kb", std::to_string(settledKb));
    RecordProperty("final_rss_kb", std::to_string(finalKb));
    if (RELAYTAP_SOAK_COMPARE_MEMORY) {
        EXPECT_LE(finalKb - settledKb, kAllowedGrowthKb)
            << "RSS " << settledKb << " kB after " << kSettledAfter * kRelaysPerForm << " relays, "
            << finalKb << " kB after " << kFormCycles * kRelaysPerForm;
    }

    // And it still ends as it should: cleanly (under the sanitizers: no leak, no error).
    x_->RequestClose(form1_);
    EXPECT_EQ(program_->WaitForExit(30s), 0);
    // LeakSanitizer may list the suppressions it used; nothing may come from the program.
    EXPECT_EQ(program_->Stderr().find("relaytap"), std::string::npos) << program_->Stderr();
}

} // namespace
