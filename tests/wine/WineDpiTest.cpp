// The Windows program at 96, 144 and 192 dpi under Wine, which takes the resolution from its
// registry (HKCU\Control Panel\Desktop\LogPixels), one per prefix. Each resolution gets a fresh
// prefix of its own, made from one booted for the run. At each: the forms keep their places,
// their client areas, fonts and controls scale from the 96 dpi they were laid out at, the tool
// bar's two buttons can be seen, the message box is built at the resolution; and a form told it
// is now on a monitor of another resolution (WM_DPICHANGED, which Wine itself never sends)
// rescales and takes the rectangle it was given.
#include "WineProcess.h"
#include "XHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

using namespace xharness;
using winetest::BootPrefix;
using winetest::EndPrefix;
using winetest::WineProcess;
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

fs::path Root() {
    return fs::path(RELAYTAP_WINE_PREFIX).parent_path();
}

std::string Slurp(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The X server, big enough for Form1 at 192 dpi, and a prefix booted once, for copying.
class DpiEnvironment : public testing::Environment {
public:
    static XServer* server;

    void SetUp() override {
        ServerOptions options;
        options.width = 2560;
        options.height = 1600;
        options.windowManager = true;
        server = new XServer(options);
        fs::remove_all(Root());
        fs::create_directories(Root() / "logs");
        ASSERT_TRUE(BootPrefix(server->DisplayName(), Root() / "logs" / "wineboot.log",
                               std::chrono::seconds(150)))
            << "wineboot failed";
        // Stopped, so that its registry is on disk and nothing of it runs on.
        EndPrefix(server->DisplayName(), Root() / "logs" / "stop.log");
    }

    void TearDown() override {
        if (!server) return;
        // Also when booting failed half-way: nothing of the booted prefix runs on.
        EndPrefix(server->DisplayName(), Root() / "logs" / "stop.log");
        delete server;
        server = nullptr;
    }
};

XServer* DpiEnvironment::server = nullptr;
const auto* const environment = testing::AddGlobalTestEnvironment(new DpiEnvironment);

// A copy of the booted prefix at `dpi`. The system files are shared through hard links (Wine
// only reads them); the registry files, which the server rewrites, are copies of their own.
void MakePrefix(const fs::path& prefix, int dpi) {
    fs::remove_all(prefix);
    fs::copy(RELAYTAP_WINE_PREFIX, prefix,
             fs::copy_options::recursive | fs::copy_options::create_hard_links |
                 fs::copy_options::copy_symlinks);
    for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
        fs::remove(prefix / hive);
        fs::copy_file(fs::path(RELAYTAP_WINE_PREFIX) / hive, prefix / hive);
    }
    // The value goes into the key's section, as reg.exe would write it.
    std::string reg = Slurp(prefix / "user.reg");
    std::size_t key = reg.find("\n[Control Panel\\\\Desktop]");
    if (key == std::string::npos) throw std::runtime_error("no Control Panel\\Desktop in user.reg");
    std::size_t end = reg.find("\n\n", key + 1);
    if (end == std::string::npos) end = reg.size();
    char value[64];
    std::snprintf(value, sizeof value, "\n\"LogPixels\"=dword:%08x", static_cast<unsigned>(dpi));
    reg.insert(end, value);
    std::ofstream(prefix / "user.reg", std::ios::trunc) << reg;
}

// "stage name x y w h" lines from the layout program, by "stage name".
std::map<std::string, Rect> ParseLayout(const std::string& text) {
    std::map<std::string, Rect> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string stage, name;
        Rect r;
        if (in >> stage >> name >> r.x >> r.y >> r.width >> r.height) out[stage + " " + name] = r;
    }
    return out;
}

// What the 96-dpi definitions become at a resolution: sizes in pixels, rounded to nearest,
// halves away from zero. The client area is the 96-dpi one (696 x 480 outer, less Wine's
// sizeable frame of 8 x 27) scaled.
struct Scaled {
    int dpi;
    int clientWidth, clientHeight;
    Rect showform2, relaytap;
    int barHeight;
    int buttonWidth, buttonHeight;
    int fontHeight;
    int okWidth, okHeight;
};

const Scaled kScaled[] = {
    {96, 688, 453, {81, 54, 75, 25}, {113, 76, 75, 25}, 29, 23, 22, -11, 75, 25},
    {144, 1032, 680, {122, 81, 113, 38}, {170, 114, 113, 38}, 44, 35, 33, -17, 113, 38},
    {192, 1376, 906, {162, 108, 150, 50}, {226, 152, 150, 50}, 58, 46, 44, -22, 150, 50},
};

const Scaled& At(int dpi) {
    for (const Scaled& s : kScaled)
        if (s.dpi == dpi) return s;
    throw std::logic_error("no figures for this dpi");
}

class WineDpi : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(DpiEnvironment::server);
        display_ = DpiEnvironment::server->DisplayName();
        x_ = std::make_unique<XClient>(display_);
        prefix_ = Root() / ("prefix-" + std::to_string(GetParam()));
        logs_ = Root() / "logs";
        MakePrefix(prefix_, GetParam());
    }

    void TearDown() override {
        program_.reset();
        EndPrefix(display_, logs_ / "stop.log", prefix_);
        if (HasFailure()) std::cerr << "Wine's output:\n" << Slurp(log_);
    }

    // Runs a program of the prefix to its end; its output.
    std::string RunToEnd(const std::vector<std::string>& args, const std::string& name) {
        fs::path log = logs_ / (name + "-" + std::to_string(GetParam()) + ".log");
        WineProcess p(args, display_, log, prefix_.string());
        EXPECT_EQ(p.WaitForExit(std::chrono::seconds(90)), 0) << name << " did not end well";
        return Slurp(log);
    }

    void Start() {
        log_ = logs_ / ("relaytap-" + std::to_string(GetParam()) + ".log");
        program_ = std::make_unique<WineProcess>(
            std::vector<std::string>{RELAYTAP_WINE, RELAYTAP_WINDOWS_PROGRAM}, display_, log_,
            prefix_.string());
    }

    std::string display_;
    std::unique_ptr<XClient> x_;
    fs::path prefix_, logs_, log_;
    std::unique_ptr<WineProcess> program_;
};

TEST_P(WineDpi, FormsScaleTheirInsidesAndKeepTheirPlaces) {
    const int dpi = GetParam();
    const Scaled& want = At(dpi);
    const int moveTo = dpi == 96 ? 144 : 96;
    const Scaled& moved = At(moveTo);
    log_ = logs_ / ("layout-" + std::to_string(dpi) + ".log");
    auto layout = ParseLayout(
        RunToEnd({RELAYTAP_WINE, RELAYTAP_WINDOWS_LAYOUT, std::to_string(moveTo)}, "layout"));
    ASSERT_TRUE(layout.count("start Form1.window")) << "the layout program reported nothing";

    // The monitor's resolution reached the form. (Wine 8 tells every program the true
    // resolution, manifest or not, and stretches nothing; that the manifest asks Windows for the
    // same is checked in the executables themselves, check_resources.py.)
    EXPECT_EQ(layout["start Form1.dpi"].x, dpi);
    EXPECT_EQ(layout["start Form1.dpi"].y, dpi); // the form's own PixelsPerInch
    for (const char* form : {"Form1", "Form2"}) {
        SCOPED_TRACE(form);
        Rect window = layout[std::string("start ") + form + ".window"];
        Rect client = layout[std::string("start ") + form + ".client"];
        Rect place = std::string(form) == "Form1" ? Rect{236, 156} : Rect{294, 254};
        EXPECT_EQ(window.x, place.x);
        EXPECT_EQ(window.y, place.y);
        EXPECT_EQ(client.width, want.clientWidth);
        EXPECT_EQ(client.height, want.clientHeight);
    }
    EXPECT_EQ(layout["start showform2"], want.showform2);
    EXPECT_EQ(layout["start showform2.font"].x, want.fontHeight);
    EXPECT_EQ(layout["start ToolBar1"], (Rect{0, 0, want.clientWidth, want.barHeight}));
    Rect b1 = layout["start ToolButton1"], b2 = layout["start ToolButton2"];
    // Side by side, below the bar's top edge, of the bar's button size.
    EXPECT_EQ(b1, (Rect{0, b1.y, want.buttonWidth, want.buttonHeight}));
    EXPECT_EQ(b2, (Rect{want.buttonWidth, b1.y, want.buttonWidth, want.buttonHeight}));
    EXPECT_GE(b1.y, 2);
    EXPECT_LE(b1.y + b1.height, want.barHeight);
    EXPECT_EQ(layout["start relaytap"], want.relaytap);

    // Told it is on a monitor of another resolution: in the suggested rectangle, with its
    // contents at that resolution and the bar across the new client width.
    EXPECT_EQ(layout["moved Form1.window"], layout["moved Form1.suggested"]);
    EXPECT_EQ(layout["moved Form1.dpi"].y, moveTo);
    EXPECT_EQ(layout["moved showform2"], moved.showform2);
    EXPECT_EQ(layout["moved showform2.font"].x, moved.fontHeight);
    EXPECT_EQ(layout["moved ToolBar1"],
              (Rect{0, 0, layout["moved Form1.client"].width, moved.barHeight}));
    EXPECT_EQ(layout["moved ToolButton2"].x, moved.buttonWidth);
    EXPECT_EQ(layout["moved ToolButton2"].width, moved.buttonWidth);
    EXPECT_EQ(layout["moved ToolButton2"].height, moved.buttonHeight);

    // The message box, built at the monitor's resolution.
    EXPECT_EQ(layout["box OK"].width, want.okWidth);
    EXPECT_EQ(layout["box OK"].height, want.okHeight);
    EXPECT_EQ(layout["box font"].x, want.fontHeight);

    // The program itself: its Form1 where the layout program had its own, and the tool bar's
    // two buttons drawn at rest, with the pointer away from them.
    Start();
    std::optional<WindowId> form1 = x_->WaitForWindow("Form1", kPatience);
    ASSERT_TRUE(form1) << "no Form1";
    Rect client = layout["start Form1.client"];
    EXPECT_TRUE(WaitUntil([&] { return x_->ClientGeometry(*form1) == client; }, kPatience))
        << x_->ClientGeometry(*form1) << " is not " << client;
    x_->MoveTo(2000, 1500);
    Rect c = x_->ClientGeometry(*form1);
    Rect strip{c.x, c.y, 2 * want.buttonWidth + 20, want.barHeight};
    std::vector<std::uint32_t> pixels;
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * strip.width + x)]; };
    // The bar's face, right of the buttons; each button's four edges differ from it (within
    // the outer three pixels: a visual style may round or inset its frame).
    auto edgesShow = [&] {
        pixels = x_->Capture(strip);
        std::uint32_t face = at(strip.width - 5, want.barHeight / 2);
        for (const Rect& b : {b1, b2}) {
            int midX = b.x + b.width / 2, midY = b.y + b.height / 2;
            bool left = false, right = false, top = false, bottom = false;
            for (int i = 0; i < 3; ++i) {
                left = left || at(b.x + i, midY) != face;
                right = right || at(b.x + b.width - 1 - i, midY) != face;
                top = top || at(midX, b.y + i) != face;
                bottom = bottom || at(midX, b.y + b.height - 1 - i) != face;
            }
            if (!(left && right && top && bottom)) return false;
        }
        // The etched border along the bar's top edge, beside the buttons too.
        return at(strip.width - 5, 0) != face && at(strip.width - 5, 1) != face;
    };
    bool shown = WaitUntil(edgesShow, kPatience);
    if (!shown) x_->SavePpm(strip, (logs_ / ("toolbar-" + std::to_string(dpi) + ".ppm")).string());
    EXPECT_TRUE(shown) << "the tool bar's buttons or its top edge cannot be seen at rest "
                          "(picture in "
                       << logs_ << ")";
    x_->RequestClose(*form1);
    EXPECT_EQ(program_->WaitForExit(kPatience), 0);
}

INSTANTIATE_TEST_SUITE_P(Wine, WineDpi, testing::Values(96, 144, 192),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

} // namespace
