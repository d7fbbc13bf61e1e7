// The program as the desktop knows it: every window's class, the one group they share, and the
// startup notification a launcher waits for. The built program, a separate process on a private
// X server with a window manager, watched only through the server.
#include "DesktopView.h"
#include "ProgramOnDesktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

const char kStartupVariable[] = "DESKTOP_STARTUP_ID";

// Sets (or, with nothing, unsets) a variable of this process for as long as it lives: a program
// started meanwhile inherits it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class Identity : public ProgramOnDesktop {
protected:
    void SetUp() override {
        ProgramOnDesktop::SetUp();
        // Listening before the program starts: no message of its can be missed.
        view_ = std::make_unique<DesktopView>(server_->DisplayName());
    }

    void TearDown() override {
        ProgramOnDesktop::TearDown();
        if (!copyDir_.empty()) fs::remove_all(copyDir_);
    }

    // Starts the program with DESKTOP_STARTUP_ID as given (absent with nothing).
    void Launch(const std::optional<std::string>& startupId,
                const std::string& path = RELAYTAP_PROGRAM) {
        ScopedVariable variable(kStartupVariable, startupId);
        StartProgram(path);
    }

    // Opens the box from Form1's tool button; its window.
    WindowId OpenBox(WindowId form1, const std::string& title = "relaytap") {
        ClickIn(form1, Form1Layout().CentreOf("ToolButton1"));
        std::optional<WindowId> box = x_->WaitForActiveWindow(title);
        if (!box) throw std::runtime_error("no active box \"" + title + "\"");
        return *box;
    }

    void DismissBox(const std::string& title = "relaytap") {
        x_->Key("Return");
        EXPECT_TRUE(WaitUntil([&] { return x_->FindWindows(title).empty(); }))
            << "the box \"" << title << "\" is still up";
    }

    std::string CopyProgram(const std::string& name) {
        copyDir_ = fs::temp_directory_path() / ("relaytap-identity-" + std::to_string(getpid()));
        fs::create_directories(copyDir_);
        fs::path copy = copyDir_ / name;
        ::CopyProgram(RELAYTAP_PROGRAM, copy);
        return copy.string();
    }

    std::unique_ptr<DesktopView> view_;
    fs::path copyDir_;
};

using Class = std::pair<std::string, std::string>;

TEST_F(Identity, EveryWindowHasTheProgramsClassAndTheyShareOneLeaderNeverMapped) {
    Launch(std::nullopt);
    WindowId form1 = AwaitForm1();
    ClickIn(form1, Form1Layout().CentreOf("showform2"));
    WindowId form2 = Await("Form2");
    ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form2; }));
    WindowId box = OpenBox(form1);

    WindowId leader = view_->Group(form1);
    ASSERT_NE(leader, 0u) << "Form1 names no window group";
    for (auto [window, title] : {std::pair{form1, "Form1"}, {form2, "Form2"}, {box, "the box"}}) {
        EXPECT_EQ(view_->Class(window), (Class{"relaytap", "Relaytap"})) << title;
        EXPECT_EQ(view_->Group(window), leader) << title << "'s window group";
        EXPECT_EQ(view_->ClientLeader(window), leader) << title << "'s client leader";
        EXPECT_NE(window, leader) << title << " leads its own group";
    }
    EXPECT_TRUE(view_->Exists(leader)) << "the group leader does not exist";
    EXPECT_FALSE(view_->Mapped(leader)) << "the group leader is mapped";
    DismissBox();

    // Hidden and shown again, Form2 is a new window in the same group.
    x_->RequestClose(form2);
    ASSERT_TRUE(WaitUntil([&] { return x_->FindWindows("Form2").empty(); }));
    ClickIn(form1, Form1Layout().CentreOf("showform2"));
    form2 = Await("Form2");
    EXPECT_EQ(view_->Group(form2), leader) << "Form2 shown again";
    EXPECT_EQ(view_->Class(form2), (Class{"relaytap", "Relaytap"})) << "Form2 shown again";
    EXPECT_FALSE(view_->Mapped(leader)) << "the group leader is mapped";
}

TEST_F(Identity, ACopyUnderAnotherNameTakesThatName) {
    Launch(std::nullopt, CopyProgram("tapper"));
    WindowId form1 = AwaitForm1();
    EXPECT_EQ(view_->Class(form1), (Class{"tapper", "Tapper"}));
    WindowId box = OpenBox(form1, "tapper"); // captioned with the program's name too
    EXPECT_EQ(view_->Class(box), (Class{"tapper", "Tapper"})) << "the box";
    DismissBox("tapper");
}

// Launchers' tokens: a plain one, and one that needs quoting in the message.
class StartupNotification : public Identity, public testing::WithParamInterface<const char*> {};

TEST_P(StartupNotification, TheLauncherIsToldOnceForm1IsMapped) {
    const std::string id = GetParam();
    Launch(id);
    std::vector<std::string> messages;
    bool told = WaitUntil([&] { return !(messages = view_->StartupMessages()).empty(); });
    ASSERT_TRUE(told) << "no startup-notification message within 10 s";
    // Sent after the program saw Form1 mapped: the server has mapped it by now.
    std::optional<WindowId> form1 = view_->Find("Form1");
    EXPECT_TRUE(form1.has_value()) << "the message came before Form1 was mapped";
    std::optional<StartupMessage> message = ParseStartupMessage(messages.front());
    ASSERT_TRUE(message) << "not a startup-notification message: " << messages.front();
    EXPECT_EQ(message->type, "remove") << messages.front();
    EXPECT_EQ(message->keys["ID"], id) << messages.front();

    // Its windows say which launch they come from; nothing more is sent after the first.
    WindowId form = AwaitForm1();
    EXPECT_EQ(view_->StartupId(form), id);
    OpenBox(form);
    DismissBox();
    messages = view_->StartupMessages();
    EXPECT_EQ(messages.size(), 1u) << "more than one message: the last is " << messages.back();
}

INSTANTIATE_TEST_SUITE_P(Identity, StartupNotification,
                         testing::Values("some-id", R"(launch "7" of a\b_TIME42)"),
                         [](const auto& info) { return info.index == 0 ? "Plain" : "Quoted"; });

TEST_F(Identity, NoStartupMessageWithoutALaunchersToken) {
    Launch(std::nullopt);
    WindowId form1 = AwaitForm1();
    // Had a message been sent, it went before the box was opened: it would be read by now.
    OpenBox(form1);
    DismissBox();
    std::vector<std::string> messages = view_->StartupMessages();
    EXPECT_TRUE(messages.empty()) << "a message was sent: " << messages.front();
    EXPECT_EQ(view_->StartupId(form1), "");
}

// The token is the program's alone: a program started from it must not end the launcher's
// notification again. The probe opens the desktop, then starts printenv and ends with its status.
TEST(IdentityEnvironment, TheLaunchersTokenIsNotPassedOn) {
    XServer server;
    std::unique_ptr<Program> probe;
    {
        ScopedVariable variable(kStartupVariable, "some-id");
        probe = std::make_unique<Program>(RELAYTAP_STARTUP_PROBE, server.DisplayName());
    }
    std::optional<int> status = probe->WaitForExit(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the probe did not end";
    // printenv's status: 1 when the variable is not set, 0 when it is.
    EXPECT_EQ(*status, 1) << (*status == 0 ? "a started program still sees DESKTOP_STARTUP_ID"
                                           : "the probe failed: " + probe->Stderr());
}

} // namespace
