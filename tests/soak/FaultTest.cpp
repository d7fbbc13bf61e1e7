// How the built program ends when something it cannot do without fails: the X server going away
// under it, whatever it is doing, a window definition that is damaged in the build, and a text
// module that is missing or broken in the installation. Each way: one line on stderr that says
// what, status 1, no core dump, no hang.
#include "FormLayout.h"
#include "Program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace xharness;

namespace {

using formlayout::Point;
// Where the window definitions place the buttons, in their forms' client areas.
Point ShowForm2Button() {
    return formlayout::Form1Layout().CentreOf("showform2");
}
Point RelaytapButton() {
    return formlayout::Form2Layout().CentreOf("relaytap");
}

// Waits generously for the end; a hang fails the test instead of stalling it.
void ExpectOneLineAndStatus1(Program& program, const std::string& line) {
    std::optional<int> status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "still running 10 s later";
    EXPECT_FALSE(program.DumpedCore());
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(program.Stderr(), line + "\n");
}

// What the program is doing when the server goes.
enum class Doing { MainWindowOnly, BothWindows, MessageBox };

struct LostCase {
    const char* name;
    Doing doing;
};

void PrintTo(const LostCase& c, std::ostream* out) {
    *out << c.name;
}

class LostServer : public testing::TestWithParam<LostCase> {};

TEST_P(LostServer, EndsWithOneLineAndStatus1) {
    ServerOptions options;
    options.windowManager = true;
    XServer server(options);
    Program program(RELAYTAP_PROGRAM, server.DisplayName());
    {
        XClient x(server.DisplayName());
        auto click = [&](WindowId w, Point p) {
            Rect client = x.ClientGeometry(w);
            x.Click(client.x + p.x, client.y + p.y);
        };
        std::optional<WindowId> form1 = x.WaitForWindow("Form1", 20s);
        ASSERT_TRUE(form1) << program.Stderr();
        // Clicked only once it is active, placed and painted: a cold machine maps it long before.
        ASSERT_TRUE(WaitUntil([&] { return x.ActiveWindow() == *form1; })) << "Form1 never active";
        Rect frame = formlayout::Form1Layout().Frame();
        ASSERT_TRUE(x.WaitUntilSettled(*form1, [&](const Rect& at) { return at == frame; }))
            << "Form1 ended at " << x.OuterFrame(*form1) << ", not " << frame;
        ASSERT_TRUE(
            x.WaitUntilPainted(*form1, {ShowForm2Button().x - 30, ShowForm2Button().y - 8, 60, 16}))
            << "Form1 never painted";
        switch (GetParam().doing) {
        case Doing::MainWindowOnly:
            break;
        case Doing::BothWindows:
            click(*form1, ShowForm2Button());
            ASSERT_TRUE(x.WaitForWindow("Form2", 20s));
            break;
        case Doing::MessageBox: {
            // The relay's box: the program sits in the box's own modal loop.
            click(*form1, ShowForm2Button());
            std::optional<WindowId> form2 = x.WaitForWindow("Form2", 20s);
            ASSERT_TRUE(form2);
            ASSERT_TRUE(WaitUntil([&] { return x.ActiveWindow() == *form2; }));
            click(*form2, RelaytapButton());
            ASSERT_TRUE(x.WaitForWindow("relaytap", 20s));
            break;
        }
        }
    } // this connection goes first, or the server's end would end this process too
    KillXServer();
    ExpectOneLineAndStatus1(program, "relaytap: lost the connection to the X server");
}

const LostCase lostCases[] = {
    {"MainWindowOnly", Doing::MainWindowOnly},
    {"BothWindows", Doing::BothWindows},
    {"MessageBox", Doing::MessageBox},
};
INSTANTIATE_TEST_SUITE_P(Relaytap, LostServer, testing::ValuesIn(lostCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds of the program whose TFORM2 is damaged; Form1 loads first, so the display is open and
// the main window's peer made when Form2's definition fails.
struct DamagedCase {
    const char* name;
    const char* program;
    const char* line; // the whole line, or its start when `prefix`
    bool prefix;
    const char* mentions;
};

void PrintTo(const DamagedCase& c, std::ostream* out) {
    *out << c.name;
}

// Waits for the program to end by itself, with status 1, no core and one line on stderr, which
// it returns.
std::string EndsWithOneLine(Program& program) {
    std::optional<int> status = program.WaitForExit(10s);
    EXPECT_TRUE(status.has_value()) << "still running 10 s later";
    EXPECT_FALSE(program.DumpedCore());
    EXPECT_EQ(status, std::optional<int>(1));
    std::string err = program.Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    return err;
}

class Damaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(Damaged, DefinitionEndsWithOneLineNamingWhere) {
    const DamagedCase& c = GetParam();
    XServer server;
    Program program(c.program, server.DisplayName());
    std::string err = EndsWithOneLine(program);
    if (c.prefix)
        EXPECT_TRUE(err.starts_with(c.line)) << err;
    else
        EXPECT_EQ(err, std::string(c.line) + "\n");
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
}

const DamagedCase damagedCases[] = {
    {"UnknownHandler", RELAYTAP_DAMAGED_HANDLER,
     "relaytap: TFORM2: relaytap.OnClick: no handler \"Nope\" in TForm2", false, "Nope"},
    {"UnknownProperty", RELAYTAP_DAMAGED_PROPERTY,
     "relaytap: TFORM2: relaytap.Nonsense: no property Nonsense in TButton", false, "Nonsense"},
    // Where the cut falls depends on the definition; that it is found, and in which component, not.
    {"TruncatedBinary", RELAYTAP_DAMAGED_TRUNCATED, "relaytap: TFORM2: offset ", true,
     ": Form2: property name runs past the end of the data"},
};
INSTANTIATE_TEST_SUITE_P(Relaytap, Damaged, testing::ValuesIn(damagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program installed without a working text module: a copy of it in a folder of its own, with
// what `install` puts beside it as its module, if anything. It stops at its first text with the
// file and the loader's reason.
struct ModuleCase {
    const char* name;
    // Puts the broken module in place, if any; the module file the message must name.
    std::string (*install)(const std::filesystem::path& folder);
    const char* reason;
};

void PrintTo(const ModuleCase& c, std::ostream* out) {
    *out << c.name;
}

class BrokenTextModule : public testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override {
        char name[] = "/tmp/relaytap-module-XXXXXX";
        ASSERT_TRUE(mkdtemp(name)) << "cannot make a folder for the program";
        folder_ = name;
        std::filesystem::copy_file(RELAYTAP_PROGRAM, folder_ / "relaytap");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

TEST_P(BrokenTextModule, EndsWithOneLineNamingTheFile) {
    const ModuleCase& c = GetParam();
    std::string module = c.install(folder_);
    XServer server;
    Program program((folder_ / "relaytap").string(), server.DisplayName());
    std::string err = EndsWithOneLine(program);
    EXPECT_TRUE(err.starts_with("relaytap: cannot load the text module: " + module + ": ")) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
}

const ModuleCase moduleCases[] = {
    // Looked for beside the program, then where the package installs it: named there.
    {"Missing",
     [](const std::filesystem::path& folder) {
         return (folder / "../lib/relaytap/modules/relaytap-text.so").string();
     },
     "No such file"},
    {"NotASharedObject",
     [](const std::filesystem::path& folder) {
         std::filesystem::path module = folder / "relaytap-text.so";
         std::ofstream(module) << std::string(4096, 'x');
         return module.string();
     },
     "invalid ELF header"},
    // A shared object, but another: the accessibility module.
    {"NoEntryPoint",
     [](const std::filesystem::path& folder) {
         std::filesystem::path module = folder / "relaytap-text.so";
         std::filesystem::copy_file(RELAYTAP_ACCESSIBILITY_MODULE, module);
         return module.string();
     },
     "relaytap_text_module"},
};
INSTANTIATE_TEST_SUITE_P(Relaytap, BrokenTextModule, testing::ValuesIn(moduleCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
