#include "SettingsManager.h"

#include "ChildProcess.h"
#include "ExpectedErrors.h"
#include "HarnessError.h"
#include "Wait.h"
#include "x11/XProperty.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace xharness {

namespace {

// The settings property as XSETTINGS lays it out: byte order, serial, count, then each setting
// (type, name, the serial it last changed at, value), every field padded to four bytes.
class SettingsReader {
public:
    explicit SettingsReader(const std::string& bytes) : bytes_(bytes) {
        Need(12, "the header");
        msbFirst_ = bytes_[0] != 0;
    }

    Settings Read() {
        pos_ = 8;
        std::uint32_t count = Card32("the number of settings");
        Settings settings;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t type = Card8("a setting's type");
            pos_ += 1;
            std::uint16_t length = Card16("a name's length");
            Need(Padded(length), "a name");
            std::string name = bytes_.substr(pos_, length);
            pos_ += Padded(length);
            Card32("the serial of " + name);
            settings[name] = Value(type, name);
        }
        return settings;
    }

private:
    std::string Value(std::uint8_t type, const std::string& name) {
        switch (type) {
        case 0:
            return std::to_string(static_cast<std::int32_t>(Card32(name)));
        case 1: {
            std::uint32_t length = Card32("the length of " + name);
            Need(Padded(length), name);
            std::string text = bytes_.substr(pos_, length);
            pos_ += Padded(length);
            return "\"" + text + "\"";
        }
        case 2: {
            // Stored red, blue, green, alpha; written as the configuration has it.
            std::uint16_t red = Card16(name), blue = Card16(name), green = Card16(name),
                          alpha = Card16(name);
            return "(" + std::to_string(red) + ", " + std::to_string(green) + ", " +
                   std::to_string(blue) + ", " + std::to_string(alpha) + ")";
        }
        default:
            Fail("_XSETTINGS_SETTINGS: offset " + std::to_string(pos_) + ": " + name +
                 " has type " + std::to_string(type) + ", none XSETTINGS knows");
        }
    }

    static std::size_t Padded(std::size_t length) { return (length + 3) / 4 * 4; }

    void Need(std::size_t count, const std::string& what) const {
        if (pos_ + count > bytes_.size())
            Fail("_XSETTINGS_SETTINGS: offset " + std::to_string(pos_) + ": " + what +
                 " runs past the end (" + std::to_string(bytes_.size()) + " bytes)");
    }

    std::uint32_t Unsigned(std::size_t size, const std::string& what) {
        Need(size, what);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            std::uint32_t byte = static_cast<unsigned char>(bytes_[pos_ + i]);
            value |= byte << (8 * (msbFirst_ ? size - 1 - i : i));
        }
        pos_ += size;
        return value;
    }
    std::uint8_t Card8(const std::string& what) {
        return static_cast<std::uint8_t>(Unsigned(1, what));
    }
    std::uint16_t Card16(const std::string& what) {
        return static_cast<std::uint16_t>(Unsigned(2, what));
    }
    std::uint32_t Card32(const std::string& what) { return Unsigned(4, what); }

    const std::string& bytes_;
    std::size_t pos_ = 0;
    bool msbFirst_ = false;
};

Settings Published(Display* d) {
    Atom selection = XInternAtom(d, "_XSETTINGS_S0", False);
    Window owner = XGetSelectionOwner(d, selection);
    if (owner == None) return {};
    Atom property = XInternAtom(d, "_XSETTINGS_SETTINGS", False);
    std::string bytes = x11::ReadBytes(d, owner, property, property, 1 << 20);
    // An owner that publishes nothing yet, or has just gone, publishes nothing.
    if (bytes.empty()) return {};
    return SettingsReader(bytes).Read();
}

// Whether `pid` has a handler for SIGHUP yet: xsettingsd sets it up only after it publishes, and
// until then the signal ends it.
bool CatchesHangUp(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGHUP - 1)) & 1;
    return false;
}

bool SelectionOwned(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) Fail("cannot connect to " + display);
    bool owned = XGetSelectionOwner(d, XInternAtom(d, "_XSETTINGS_S0", False)) != None;
    XCloseDisplay(d);
    return owned;
}

} // namespace

Settings PublishedSettings(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) Fail("cannot connect to " + display);
    // The owner's window may go while we read it.
    ExpectErrorsOn(d);
    Settings settings;
    try {
        settings = Published(d);
    } catch (...) {
        XCloseDisplay(d);
        ForgetErrorsOn(d);
        throw;
    }
    XCloseDisplay(d);
    ForgetErrorsOn(d);
    return settings;
}

SettingsManager::SettingsManager(const std::string& display, const Settings& settings)
    : display_(display) {
    if (SelectionOwned(display_))
        Fail("a settings manager already runs on " + display_ + ": xsettingsd could not start");
    char dir[] = "/tmp/relaytap-xsettingsd-XXXXXX";
    if (!mkdtemp(dir)) Fail("mkdtemp failed");
    dir_ = dir;
    WriteConfiguration(settings);
    std::string configuration = dir_ + "/xsettingsd.conf", log = dir_ + "/xsettingsd.log";
    // Not under the process guard: the reload signal must reach xsettingsd itself (the guard
    // ends its tree on SIGHUP), and xsettingsd starts nothing that could outlive it.
    pid_ = fork();
    if (pid_ < 0) Fail("fork failed");
    if (pid_ == 0) {
        PrepareChild();
        setenv("DISPLAY", display_.c_str(), 1);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        ExecOrDie({"xsettingsd", "-c", configuration});
    }
    try {
        AwaitPublished(settings, "started", [&] { return CatchesHangUp(pid_); });
    } catch (...) {
        StopProcess(pid_, kServerGrace);
        std::filesystem::remove_all(dir_);
        throw;
    }
}

SettingsManager::~SettingsManager() {
    StopProcess(pid_, kServerGrace);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void SettingsManager::Publish(const Settings& settings) {
    if (pid_ <= 0) Fail("xsettingsd was stopped: it cannot publish");
    WriteConfiguration(settings);
    // xsettingsd looks for the signal before it waits for the server: one that comes in between
    // waits with it until the next event. Told again, it wakes; a second reload changes nothing.
    auto lastTold = std::chrono::steady_clock::time_point{};
    AwaitPublished(settings, "reloaded", [&] {
        auto now = std::chrono::steady_clock::now();
        if (now - lastTold >= 250ms) {
            kill(pid_, SIGHUP);
            lastTold = now;
        }
        return true;
    });
}

void SettingsManager::Stop() {
    StopProcess(pid_, kServerGrace);
    // The server takes the selection from a client that leaves.
    if (!WaitUntil([&] { return !SelectionOwned(display_); }))
        Fail("_XSETTINGS_S0 still has an owner on " + display_ + " after xsettingsd ended");
}

void SettingsManager::WriteConfiguration(const Settings& settings) {
    std::string path = dir_ + "/xsettingsd.conf";
    {
        std::ofstream out(path + ".new");
        for (const auto& [name, value] : settings)
            out << name << " " << value << "\n";
        if (!out) Fail("cannot write " + path + ".new");
    }
    // Whole or not at all: xsettingsd must never read a half-written file.
    std::filesystem::rename(path + ".new", path);
}

void SettingsManager::AwaitPublished(const Settings& settings, const std::string& when,
                                     const std::function<bool()>& ready) {
    Settings seen;
    bool ended = false;
    bool published = WaitUntil([&] {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            ended = true;
            return true;
        }
        seen = PublishedSettings(display_);
        return ready() && seen == settings;
    });
    if (ended || !published) {
        std::string said = Log();
        std::string shown;
        for (const auto& [name, value] : seen)
            shown += " " + name + "=" + value;
        Fail(std::string("xsettingsd ") + (ended ? "ended" : "did not publish its settings") +
             " once " + when + " on " + display_ +
             " (published:" + (shown.empty() ? " nothing" : shown) + ")" +
             (said.empty() ? "" : "; it wrote:\n" + said));
    }
}

std::string SettingsManager::Log() const {
    std::ifstream in(dir_ + "/xsettingsd.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace xharness
