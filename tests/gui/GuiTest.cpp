#include "GuiTest.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

namespace guitest {

namespace {

std::unique_ptr<xharness::XServer> server;
std::unique_ptr<xharness::XClient> client;
std::unique_ptr<WindowWatch> watch;
xharness::ServerOptions options;

// The server is this process's, whatever DISPLAY says: a desktop's own dpi and window manager
// would change the results.
class ScreenEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        server = std::make_unique<xharness::XServer>(options);
        setenv("DISPLAY", server->DisplayName().c_str(), 1);
        client = std::make_unique<xharness::XClient>(server->DisplayName());
        watch = std::make_unique<WindowWatch>(server->DisplayName());
    }
    void TearDown() override {
        // The forms (and with them every window) go before the server does.
        Application.Reset();
        watch.reset();
        client.reset();
        server.reset();
    }
};

void Pump() {
    if (Application) Application->ProcessMessages();
    if (watch) watch->Poll();
}

// Settled: the window manager has told the frame, and the frame is where the form is with the
// form's client area inside; with no window manager, mapped (where it was put).
bool Settled(const TForm& form, WindowId window) {
    if (!Server().HasWindowManager()) return X().Viewable(window);
    Rect client = X().ClientGeometry(window);
    return X().FrameTold(window) &&
           X().OuterFrame(window) == Rect{form.Left(), form.Top(), form.Width(), form.Height()} &&
           client.width == form.ClientWidth() && client.height == form.ClientHeight();
}

} // namespace

xharness::XServer& Server() {
    return *server;
}
xharness::XClient& X() {
    return *client;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return xharness::WaitUntil(condition, timeout, &Pump);
}

WindowId WaitForWindow(const std::string& title) {
    auto window = X().WaitForWindow(title, 10s, &Pump);
    if (!window) ADD_FAILURE() << "no window \"" << title << "\" appeared";
    return window.value_or(0);
}

bool WaitForNoWindow(const std::string& title) {
    return WaitFor([&] { return X().FindWindows(title).empty(); });
}

bool WaitForActive(WindowId window) {
    return WaitFor([&] { return X().ActiveWindow() == window; });
}

Driver::Driver(std::function<void(xharness::XClient&)> script)
    : x_(std::make_unique<xharness::XClient>(Server().DisplayName())),
      thread_([this, script = std::move(script)] {
          try {
              xharness::XClient& x = *x_;
              try {
                  script(x);
                  // A box the script dismissed must go: one that stays (its button passed on no
                  // modal result, say) would keep the test in its modal loop for good.
                  if (!xharness::WaitUntil([&] { return x.FindWindows(kTitle).empty(); }))
                      throw std::runtime_error("the box is still up 10 s after the script's end");
              } catch (const std::exception& e) {
                  failure_ = e.what();
                  // Said at once: should the test stay stuck in a modal loop, Join never comes.
                  std::cerr << "driver: " << failure_ << std::endl;
                  // Whatever modal box the script meant to dismiss must not hang the test; a close
                  // request reaches it wherever the keyboard focus is.
                  if (auto box = x.FindWindow(kTitle)) x.RequestClose(*box);
              }
          } catch (const std::exception& e) {
              failure_ = e.what();
          }
          done_ = true;
      }) {}

Driver::~Driver() {
    if (!joined_) Join();
}

void Driver::Join() {
    joined_ = true;
    // What the script waits for may need our events: a window hidden here goes from the server
    // only once our connection is flushed.
    WaitFor([this] { return done_.load(); }, 60s);
    thread_.join();
    if (!failure_.empty()) ADD_FAILURE() << "driver: " << failure_;
}

void GuiTest::SetUp() {
    Application.Reset();
    Application->SetTitle(kTitle);
}

void GuiTest::TearDown() {
    Application->DestroyComponents();
    WaitFor([] { return false; }, 50ms); // let the server see the windows go
}

TForm* GuiTest::NewForm(const std::string& caption, int left, int top, int width, int height) {
    auto* form = new TForm(Application);
    form->SetCaption(caption);
    form->SetBounds(left, top, width, height);
    return form;
}

WindowId GuiTest::ShowAndWait(TForm& form) {
    form.Show();
    WindowId window = WaitForWindow(form.Caption());
    if (!window) return 0;
    if (!WaitForActive(window)) ADD_FAILURE() << form.Caption() << " did not become active";
    // A window manager that tells its frame only once the window is up sees it corrected once.
    if (!WaitFor([&] { return Settled(form, window); }, 60s))
        ADD_FAILURE() << form.Caption() << " never settled: " << WhereItIs(form, window);
    return window;
}

std::string Journal(WindowId window) {
    return watch->Journal(window);
}

std::string WhereItIs(const TForm& form, WindowId window) {
    std::ostringstream out;
    Rect client = X().ClientGeometry(window);
    out << "outer frame " << X().OuterFrame(window) << " around " << client
        << (X().FrameTold(window) ? "" : " (no frame told)") << ", the form at "
        << Rect{form.Left(), form.Top(), form.Width(), form.Height()} << " with a client area of "
        << form.ClientWidth() << "x" << form.ClientHeight() << "; what the server said of it:\n"
        << Journal(window);
    return out.str();
}

Point CentreOf(const TControl& control, WindowId formWindow) {
    Rect client = X().ClientGeometry(formWindow);
    int x = client.x, y = client.y;
    for (const TControl* c = &control; c->Parent(); c = c->Parent()) {
        x += c->Left();
        y += c->Top();
    }
    return {x + control.Width() / 2, y + control.Height() / 2};
}

} // namespace guitest

// Options: --xft-dpi=N (publish Xft.dpi), --screen=WxH, --no-wm.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    guitest::options.windowManager = true;
    // A test program built for another screen says so at build time, so it runs as is.
#ifdef RELAYTAP_GUI_XFT_DPI
    guitest::options.xftDpi = RELAYTAP_GUI_XFT_DPI;
#endif
#ifdef RELAYTAP_GUI_SCREEN_WIDTH
    guitest::options.width = RELAYTAP_GUI_SCREEN_WIDTH;
    guitest::options.height = RELAYTAP_GUI_SCREEN_HEIGHT;
#endif
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--xft-dpi=", 0) == 0) {
            guitest::options.xftDpi = std::stoi(arg.substr(10));
        } else if (arg.rfind("--screen=", 0) == 0) {
            auto x = arg.find('x', 9);
            guitest::options.width = std::stoi(arg.substr(9, x - 9));
            guitest::options.height = std::stoi(arg.substr(x + 1));
        } else if (arg == "--no-wm") {
            guitest::options.windowManager = false;
        }
    }
    ::testing::AddGlobalTestEnvironment(new guitest::ScreenEnvironment);
    return RUN_ALL_TESTS();
}
