// Runs relaytap and the plain-FLTK baseline in turn on a private Xvfb (alone, or under one window
// manager after another, or weston's XWayland) and prints what each costs: start-up to the main
// window's map and first paint, the relay from a press on "relaytap" to the message box, peak
// memory, idle CPU and wake-ups, and the time to exit once the X server is gone. With --peers,
// the same windows written with GTK 3 and with Qt 5 take their turns too, for the start and
// memory only.
//
//   bench_runner [--rounds N] [--idle-rounds N] [--idle-seconds S] [--mode wm|nowm|both]
//                [--wm none,openbox,xfwm4,fluxbox,i3,metacity,twm,weston|all] [--peers]
// RELAYTAP_BENCH_WRAPPER, when set, is a command put in front of each program (strace, perf).
#include "Program.h"
#include "WindowManagers.h"
#include "WindowPixels.h"
#include "WindowWatch.h"
#include "XHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace xharness;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Where the controls sit in their windows' client areas (every program places them alike).
constexpr Rect kShowForm2{81, 54, 75, 25};
constexpr Rect kRelaytap{113, 76, 75, 25};

// The programs compared: the built ones, or others named in the environment (two builds of
// relaytap, or one run two ways through a wrapper script, as bench/accessibility does).
std::string ProgramPath(const char* variable, const char* built) {
    const char* chosen = getenv(variable);
    return chosen && *chosen ? chosen : built;
}

// ---- the program under measurement ----

class Process {
public:
    Process(const std::string& path, const std::string& display) {
        char name[] = "/tmp/relaytap-bench-stderr-XXXXXX";
        int fd = mkstemp(name);
        stderrPath_ = name;
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(fd, STDERR_FILENO);
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            setenv("DISPLAY", display.c_str(), 1);
            // For a closer look only (the figures then include the tool's own cost), e.g.
            // RELAYTAP_BENCH_WRAPPER="strace -f -o /tmp/trace".
            if (const char* wrapper = getenv("RELAYTAP_BENCH_WRAPPER"); wrapper && *wrapper) {
                std::string command = std::string(wrapper) + " \"$0\"";
                execl("/bin/sh", "sh", "-c", command.c_str(), path.c_str(),
                      static_cast<char*>(nullptr));
            }
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fd);
    }
    ~Process() {
        if (Running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        unlink(stderrPath_.c_str());
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    Clock::time_point Started() const { return started_; }

    bool Running() {
        if (status_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            ended_ = Clock::now();
            return false;
        }
        return true;
    }
    // Polls closely for the end; when it came, or nothing after `timeout`.
    std::optional<Clock::time_point> WaitForExit(std::chrono::milliseconds timeout) {
        auto deadline = Clock::now() + timeout;
        while (Running() && Clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        if (Running()) return std::nullopt;
        return ended_;
    }
    int ExitStatus() const { return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1; }

    // A field of /proc/PID/status such as "VmHWM" (in kB for the memory ones).
    long ProcStatus(const char* field) const { return ProcField("status", field); }
    // A field of /proc/PID/smaps_rollup such as "Private_Dirty", in kB: what the process's
    // mappings hold, split by whether other processes share the pages.
    long SmapsRollup(const char* field) const { return ProcField("smaps_rollup", field); }
    // A "Name: value" line of a file in /proc/PID; -1 when it is not there.
    long ProcField(const char* file, const char* field) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/" + file);
        std::string line, key = std::string(field) + ":";
        while (std::getline(in, line))
            if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
        return -1;
    }
    // utime + stime, in milliseconds.
    double CpuMs() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string f;
        long utime = 0, stime = 0;
        for (int i = 3; fields >> f; ++i) {
            if (i == 14) utime = std::stol(f);
            if (i == 15) {
                stime = std::stol(f);
                break;
            }
        }
        return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
    long Wakeups() const {
        return ProcStatus("voluntary_ctxt_switches") + ProcStatus("nonvoluntary_ctxt_switches");
    }

    std::string Stderr() const {
        std::ifstream in(stderrPath_);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    pid_t pid_ = -1;
    Clock::time_point started_, ended_;
    std::optional<int> status_;
    std::string stderrPath_;
};

void ClickAt(XClient& x, WindowId w, Rect inClient) {
    Rect client = x.ClientGeometry(w);
    x.Click(client.x + inClient.x + inClient.width / 2,
            client.y + inClient.y + inClient.height / 2);
}

// ---- the measurements ----

enum Metric {
    kMap,
    kPaint,
    kRelay,
    kRelayAgain,
    kRss,
    kRssPainted,
    kPrivateDirty,
    kPrivateClean,
    kShared,
    kIdleCpu,
    kIdleWakeups,
    kExit,
    kMetricCount
};

struct MetricInfo {
    const char* name;
    const char* unit;
    const char* target; // as a ratio to the baseline, or an absolute bound
};
constexpr MetricInfo kMetrics[kMetricCount] = {
    {"exec -> main window mapped", "ms", "<= 1.05"},
    {"exec -> main window painted", "ms", "<= 1.05"},
    {"press relaytap -> box mapped (first)", "ms", "<= 1.10"},
    {"press relaytap -> box mapped (again)", "ms", "<= 1.10"},
    {"peak RSS at main window map", "kB", "<= 1.10"},
    {"peak RSS once main window painted", "kB", "<= 1.10"},
    // What the program itself wrote; library code it maps is clean, shared with any program
    // that uses the same libraries.
    {"private dirty, main window painted", "kB", "<= 1.10"},
    {"private clean, main window painted", "kB", "-"},
    {"shared, main window painted", "kB", "-"},
    {"idle CPU time over the window", "ms", "0"},
    {"idle wake-ups over the window", "", "0"},
    {"X server killed -> exit", "ms", "< 1000"},
};

using Samples = std::vector<double>[kMetricCount];

struct Contender {
    Contender(const char* n, std::string p, bool start = false)
        : name(n), path(std::move(p)), startOnly(start) {}
    const char* name;
    std::string path;
    bool startOnly; // a peer: start-up and memory only, no relay, idle or exit
    Samples samples;
    int failures = 0;
    int badExits = 0; // any status but 1 after the X server went
    std::string lastError;
};

// Where the programs run: Xvfb alone ("none"), Xvfb under a window manager of the harness's
// table, or "weston" (its headless backend and XWayland, whose window manager is weston's own).
std::vector<std::string> AllEnvironments() {
    std::vector<std::string> names{"none"};
    for (const xharness::WindowManagerRow& row : xharness::WindowManagerTable())
        names.push_back(row.name);
    names.push_back("weston");
    return names;
}

std::string EnvironmentTitle(const std::string& wm) {
    if (wm.empty()) return "Xvfb, no window manager";
    if (wm == "weston") return "weston (headless) + XWayland: start only, it has no XTEST";
    return "Xvfb + " + wm;
}

// A fresh server for one round; gone afterwards.
struct Session {
    std::string wm;
    std::unique_ptr<XServer> server;
    std::unique_ptr<WestonServer> weston;
    std::unique_ptr<WindowWatch> watch;
    std::unique_ptr<XClient> x;           // none under weston: the harness needs XTEST
    std::unique_ptr<WindowPixels> pixels; // what looks at the screen there instead

    explicit Session(const std::string& windowManager) : wm(windowManager) {
        if (wm == "weston") {
            weston = std::make_unique<WestonServer>();
            // XWayland starts for its first client: this one, so the program meets a running
            // server and window manager, as on Xvfb.
            watch = std::make_unique<WindowWatch>(weston->DisplayName());
            pixels = std::make_unique<WindowPixels>(weston->DisplayName());
            if (!pixels->WaitForWindowManager(30s))
                throw std::runtime_error("weston's X window manager did not start");
        } else {
            ServerOptions options;
            options.windowManager = !wm.empty();
            if (!wm.empty()) options.wm = wm;
            server = std::make_unique<XServer>(options);
            watch = std::make_unique<WindowWatch>(server->DisplayName());
            x = std::make_unique<XClient>(server->DisplayName());
        }
        // Window managers announce themselves before they have finished starting (their own
        // fonts and themes): let that pass, or it competes with the program for the cores.
        if (!wm.empty()) std::this_thread::sleep_for(500ms);
    }

    const std::string& DisplayName() const {
        return weston ? weston->DisplayName() : server->DisplayName();
    }
    bool HasWindowManager() const { return !wm.empty(); }
    // One that knows no EWMH (twm) reports no _NET_ACTIVE_WINDOW; its focus follows the pointer.
    bool ReportsActive() const {
        const xharness::WindowManagerRow* row = xharness::FindWindowManager(wm);
        return HasWindowManager() && !(row && row->readiness == xharness::Readiness::Redirected);
    }

    // A window's area has been drawn: a button there shows its edges and its caption.
    bool Painted(WindowId w, Rect inClient) {
        if (!x)
            return pixels->Colours(w, inClient.x, inClient.y, inClient.width, inClient.height) >= 3;
        Rect client = x->ClientGeometry(w);
        auto shown = x->Capture(
            {client.x + inClient.x, client.y + inClient.y, inClient.width, inClient.height});
        std::set<std::uint32_t> colours(shown.begin(), shown.end());
        return colours.size() >= 3;
    }

    // Kills the X server outright (SIGKILL), our own connections closed first; returns when.
    Clock::time_point KillServer() {
        watch.reset();
        x.reset();
        auto when = Clock::now();
        KillXServer();
        return when;
    }
};

std::optional<Clock::time_point> WaitPainted(Session& s, WindowId w, Rect inClient,
                                             std::chrono::milliseconds timeout = 10s) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (s.Painted(w, inClient)) return Clock::now();
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

// Waits until the window has stayed where it is for 100 ms: a window manager that tells the
// frame only once the window is mapped sees it moved once more, and a click before that misses.
void WaitSettled(XClient& x, WindowId w, std::chrono::milliseconds timeout = 5s) {
    auto deadline = Clock::now() + timeout;
    Rect last = x.ClientGeometry(w);
    for (int still = 0; still < 4 && Clock::now() < deadline;) {
        std::this_thread::sleep_for(25ms);
        Rect now = x.ClientGeometry(w);
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

std::runtime_error Failure(const std::string& what, Process& p) {
    std::string err = p.Stderr();
    return std::runtime_error(what + (err.empty() ? "" : " (stderr: " + err.substr(0, 200) + ")"));
}

// Shows Form2, then presses "relaytap" and dismisses the box, twice; the latencies.
std::pair<double, double> Relay(Session& s, Process& p, WindowId form1) {
    WaitSettled(*s.x, form1);
    Clock::time_point before = Clock::now();
    ClickAt(*s.x, form1, kShowForm2);
    auto form2 = s.watch->WaitMapped("Form2", before);
    if (!form2) throw Failure("Form2 did not appear", p);
    if (!WaitPainted(s, form2->window, kRelaytap)) throw Failure("Form2 was not drawn", p);
    if (s.ReportsActive() && !WaitUntil([&] { return s.x->ActiveWindow() == form2->window; }))
        throw Failure("Form2 did not become active", p);
    WaitSettled(*s.x, form2->window);

    double latency[2];
    for (double& l : latency) {
        Rect client = s.x->ClientGeometry(form2->window);
        s.x->MoveTo(client.x + kRelaytap.x + kRelaytap.width / 2,
                    client.y + kRelaytap.y + kRelaytap.height / 2);
        auto pressed = Clock::now();
        s.x->ButtonDown();
        s.x->ButtonUp();
        auto box = s.watch->WaitMapped("relaytap", pressed);
        if (!box) throw Failure("no message box", p);
        l = Ms(box->when - pressed);
        // OK sits centred at the bottom of the box.
        Rect boxClient = s.x->ClientGeometry(box->window);
        WaitPainted(s, box->window, {0, 0, boxClient.width, boxClient.height});
        WaitSettled(*s.x, box->window);
        boxClient = s.x->ClientGeometry(box->window);
        s.x->Click(boxClient.x + boxClient.width / 2, boxClient.y + boxClient.height - 22);
        if (!s.watch->WaitGone(box->window)) throw Failure("the message box stayed", p);
        if (s.ReportsActive()) WaitUntil([&] { return s.x->ActiveWindow() == form2->window; }, 2s);
    }
    return {latency[0], latency[1]};
}

// Starts the program and waits for its main window, mapped and drawn.
WindowId StartUp(Session& s, Process& p, Contender& prog) {
    auto form1 = s.watch->WaitMapped("Form1", p.Started());
    if (!form1) throw Failure("Form1 did not appear", p);
    long hwm = p.ProcStatus("VmHWM");
    auto painted = WaitPainted(s, form1->window, kShowForm2);
    if (!painted) throw Failure("Form1 was not drawn", p);
    // The first text is laid out only as the window is drawn, after its map.
    long hwmPainted = p.ProcStatus("VmHWM");
    long privateDirty = p.SmapsRollup("Private_Dirty");
    long privateClean = p.SmapsRollup("Private_Clean");
    long shared = p.SmapsRollup("Shared_Clean") + p.SmapsRollup("Shared_Dirty");
    prog.samples[kMap].push_back(Ms(form1->when - p.Started()));
    prog.samples[kPaint].push_back(Ms(*painted - p.Started()));
    prog.samples[kRss].push_back(double(hwm));
    prog.samples[kRssPainted].push_back(double(hwmPainted));
    prog.samples[kPrivateDirty].push_back(double(privateDirty));
    prog.samples[kPrivateClean].push_back(double(privateClean));
    prog.samples[kShared].push_back(double(shared));
    return form1->window;
}

void RecordExit(Contender& prog, Process& p, Clock::time_point killed) {
    auto ended = p.WaitForExit(10s);
    if (!ended) throw Failure("still running 10 s after the X server went", p);
    prog.samples[kExit].push_back(Ms(*ended - killed));
    if (p.ExitStatus() != 1) {
        ++prog.badExits;
        prog.lastError =
            "exit status " + std::to_string(p.ExitStatus()) + " after the X server went";
    }
}

void TimedRound(Contender& prog, const std::string& wm, bool record) {
    Session s(wm);
    Process p(prog.path, s.DisplayName());
    Contender scratch{prog.name, prog.path};
    Contender& into = record ? prog : scratch;
    WindowId form1 = StartUp(s, p, into);
    if (!s.x || prog.startOnly) return; // no input without XTEST, and no Xvfb of ours to kill
    auto [first, again] = Relay(s, p, form1);
    into.samples[kRelay].push_back(first);
    into.samples[kRelayAgain].push_back(again);
    RecordExit(into, p, s.KillServer());
}

// Both programs started and used (Form2 up, the box shown and dismissed), then left alone
// side by side; what each does while nothing happens.
void IdleRound(Contender& a, Contender& b, const std::string& wm, std::chrono::seconds window) {
    Session s(wm);
    std::vector<std::pair<Contender*, std::unique_ptr<Process>>> running;
    for (Contender* prog : {&a, &b}) {
        auto p = std::make_unique<Process>(prog->path, s.DisplayName());
        Contender scratch{prog->name, prog->path};
        WindowId form1 = StartUp(s, *p, scratch);
        Relay(s, *p, form1);
        running.emplace_back(prog, std::move(p));
    }
    std::this_thread::sleep_for(1s); // let the last redraws settle
    std::vector<std::pair<double, long>> start;
    for (auto& [prog, p] : running)
        start.emplace_back(p->CpuMs(), p->Wakeups());
    std::this_thread::sleep_for(window);
    for (std::size_t i = 0; i < running.size(); ++i) {
        auto& [prog, p] = running[i];
        prog->samples[kIdleCpu].push_back(p->CpuMs() - start[i].first);
        prog->samples[kIdleWakeups].push_back(double(p->Wakeups() - start[i].second));
    }
    auto killed = s.KillServer();
    for (auto& [prog, p] : running)
        RecordExit(*prog, *p, killed);
}

struct Summary {
    double median = 0, min = 0, max = 0;
    std::size_t count = 0;
};

Summary Summarise(std::vector<double> v) {
    Summary s;
    s.count = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

std::string Cell(const Summary& s) {
    if (!s.count) return "-";
    char text[96];
    int precision = s.max >= 1000 ? 0 : 1;
    std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", precision, s.median, precision, s.min,
                  precision, s.max);
    return text;
}

template <class F> void Attempt(Contender& prog, F&& round) {
    try {
        round();
    } catch (const std::exception& e) {
        ++prog.failures;
        prog.lastError = e.what();
        std::fprintf(stderr, "%s: %s\n", prog.name, e.what());
    }
}

std::string Ratio(const Summary& r, const Summary& b) {
    if (!r.count || !b.count || b.median <= 0) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", r.median / b.median);
    return text;
}

std::string Medians(const Summary& r, const Summary& b) {
    if (!r.count || !b.count) return "-";
    char text[48];
    std::snprintf(text, sizeof text, "%.1f / %.1f", r.median, b.median);
    return text;
}

// A column of its own per program; relaytap's medians over each other's beside it.
void PrintTable(const std::string& mode, std::vector<Contender>& programs) {
    std::vector<std::string> head{"median (min-max)", "relaytap", "baseline", "ratio", "target"};
    for (std::size_t i = 2; i < programs.size(); ++i) {
        head.push_back(programs[i].name);
        head.push_back(std::string("relaytap / ") + programs[i].name);
    }
    std::vector<std::size_t> width{40, 19, 19, 5, 7};
    width.resize(head.size(), 19);
    for (std::size_t c = 0; c < head.size(); ++c)
        width[c] = std::max(width[c], head[c].size());
    auto print = [&](const std::vector<std::string>& cells) {
        std::string line = "|";
        for (std::size_t c = 0; c < cells.size(); ++c)
            line += " " + cells[c] +
                    std::string(width[c] - std::min(width[c], cells[c].size()), ' ') + " |";
        std::printf("%s\n", line.c_str());
    };
    std::printf("\n%s\n", mode.c_str());
    print(head);
    std::string rule = "|";
    for (std::size_t w : width)
        rule += std::string(w + 2, '-') + "|";
    std::printf("%s\n", rule.c_str());
    for (int m = 0; m < kMetricCount; ++m) {
        Summary r = Summarise(programs[0].samples[m]), b = Summarise(programs[1].samples[m]);
        std::string name = std::string(kMetrics[m].name) +
                           (*kMetrics[m].unit ? std::string(", ") + kMetrics[m].unit : "");
        std::vector<std::string> cells{name, Cell(r), Cell(b), Ratio(r, b), kMetrics[m].target};
        for (std::size_t i = 2; i < programs.size(); ++i) {
            Summary p = Summarise(programs[i].samples[m]);
            cells.push_back(Cell(p));
            cells.push_back(Ratio(r, p));
        }
        print(cells);
    }
    std::string failed, badExits;
    for (const Contender& p : programs) {
        failed +=
            std::string(failed.empty() ? "" : ", ") + p.name + " " + std::to_string(p.failures);
        if (!p.startOnly)
            badExits += std::string(badExits.empty() ? "" : ", ") + p.name + " " +
                        std::to_string(p.badExits);
    }
    std::printf("samples: %zu timed rounds each after a warm-up, %zu idle rounds; failed rounds: "
                "%s; exits with a status other than 1: %s\n",
                programs[0].samples[kMap].size(), programs[0].samples[kIdleCpu].size(),
                failed.c_str(), badExits.c_str());
    for (const Contender& p : programs)
        if (!p.lastError.empty())
            std::printf("last failure of %s: %s\n", p.name, p.lastError.c_str());
    std::fflush(stdout);
}

struct EnvironmentResult {
    std::string wm;
    std::vector<Contender> programs; // relaytap, the baseline, then the peers
};

// One line per environment: the start and the relay, relaytap against baseline under the same
// window manager.
void PrintWindowManagerTable(std::vector<EnvironmentResult>& results) {
    std::printf("\nper window manager: medians in ms, relaytap / baseline, and their ratio\n");
    std::printf("| window manager | exec -> painted | ratio | relay -> box (first) | ratio | "
                "relay -> box (again) | ratio | rounds, failed |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (EnvironmentResult& e : results) {
        Summary paint[2], first[2], again[2];
        Contender* both[2] = {&e.programs[0], &e.programs[1]};
        for (int i = 0; i < 2; ++i) {
            paint[i] = Summarise(both[i]->samples[kPaint]);
            first[i] = Summarise(both[i]->samples[kRelay]);
            again[i] = Summarise(both[i]->samples[kRelayAgain]);
        }
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %zu / %zu, %d / %d |\n",
                    e.wm.empty() ? "none (Xvfb alone)" : e.wm.c_str(),
                    Medians(paint[0], paint[1]).c_str(), Ratio(paint[0], paint[1]).c_str(),
                    Medians(first[0], first[1]).c_str(), Ratio(first[0], first[1]).c_str(),
                    Medians(again[0], again[1]).c_str(), Ratio(again[0], again[1]).c_str(),
                    paint[0].count, paint[1].count, both[0]->failures, both[1]->failures);
    }
    std::fflush(stdout);
}

void Usage(const char* program) {
    std::string names;
    for (const std::string& name : AllEnvironments())
        names += " " + name;
    std::fprintf(stderr,
                 "usage: %s [--rounds N] [--idle-rounds N] [--idle-seconds S] "
                 "[--mode wm|nowm|both] [--wm NAME,...|all] [--peers]\n"
                 "window managers:%s\n",
                 program, names.c_str());
}

// The peers' toolkits reach for a session bus, an accessibility bus, a desktop's theme and a
// Wayland display wherever they find one; in a run with peers every program meets the same bare
// X session, each toolkit with its default theme.
void BareSession() {
    for (const char* name :
         {"GTK_THEME", "GTK_MODULES", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
          "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"})
        unsetenv(name);
    // With no address at all, libdbus and GDBus start a bus of their own through the X display
    // (Qt 5 does at start); this address no transport takes, so nothing connects at all.
    static constexpr const char* kSet[][2] = {{"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                                              {"NO_AT_BRIDGE", "1"},
                                              {"GTK_A11Y", "none"},
                                              {"QT_ACCESSIBILITY", "0"},
                                              {"GDK_BACKEND", "x11"},
                                              {"QT_QPA_PLATFORM", "xcb"}};
    for (const auto& [name, value] : kSet)
        setenv(name, value, 1);
}

// The peers that were built, or a message naming the one missing.
std::vector<Contender> Peers(std::string& missing) {
    std::vector<Contender> peers{{"GTK 3", PEER_GTK3_PROGRAM, true},
                                 {"Qt 5", PEER_QT5_PROGRAM, true}};
    for (const Contender& p : peers)
        if (p.path.empty() || access(p.path.c_str(), X_OK) != 0)
            missing = std::string("the ") + p.name +
                      " peer is not built: bench/run --peers installs what it needs and builds it";
    return peers;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 21, idleRounds = 3, idleSeconds = 10;
    std::vector<std::string> environments{"", "openbox"};
    bool peers = false;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--peers") {
            peers = true;
            continue;
        }
        if (i + 1 == argc) {
            Usage(argv[0]);
            return 2;
        }
        std::string value = argv[++i];
        if (flag == "--rounds")
            rounds = std::atoi(value.c_str());
        else if (flag == "--idle-rounds")
            idleRounds = std::atoi(value.c_str());
        else if (flag == "--idle-seconds")
            idleSeconds = std::atoi(value.c_str());
        else if (flag == "--mode" && (value == "wm" || value == "nowm" || value == "both")) {
            environments.clear();
            if (value != "wm") environments.push_back("");
            if (value != "nowm") environments.push_back("openbox");
        } else if (flag == "--wm") {
            environments.clear();
            const std::vector<std::string> known = AllEnvironments();
            std::vector<std::string> names;
            if (value == "all") names = known;
            std::istringstream list(value == "all" ? "" : value);
            for (std::string name; std::getline(list, name, ',');)
                names.push_back(name);
            for (const std::string& name : names) {
                if (std::find(known.begin(), known.end(), name) == known.end()) {
                    Usage(argv[0]);
                    return 2;
                }
                environments.push_back(name == "none" ? "" : name);
            }
        } else {
            Usage(argv[0]);
            return 2;
        }
    }
    std::vector<Contender> peerPrograms;
    if (peers) {
        std::string missing;
        peerPrograms = Peers(missing);
        if (!missing.empty()) {
            std::fprintf(stderr, "%s: %s\n", argv[0], missing.c_str());
            return 2;
        }
        BareSession();
    }
    signal(SIGPIPE, SIG_IGN);
    // The window manager is named here, per table: the tests' choice must not relabel one.
    unsetenv("RELAYTAP_TEST_WM");

    std::vector<EnvironmentResult> results;
    for (const std::string& wm : environments) {
        std::vector<Contender> programs{
            {"relaytap", ProgramPath("RELAYTAP_BENCH_PROGRAM", RELAYTAP_PROGRAM)},
            {"baseline", ProgramPath("RELAYTAP_BENCH_BASELINE", BASELINE_PROGRAM)}};
        programs.insert(programs.end(), peerPrograms.begin(), peerPrograms.end());
        results.push_back({wm, std::move(programs)});
        std::vector<Contender>& all = results.back().programs;
        Contender& relaytap = all[0];
        Contender& baseline = all[1];
        // A warm-up round each (page cache, font cache), then they take turns, each round
        // started by the next program.
        for (Contender& p : all)
            Attempt(p, [&] { TimedRound(p, wm, false); });
        for (int r = 0; r < rounds; ++r)
            for (std::size_t i = 0; i < all.size(); ++i) {
                Contender& p = all[(i + std::size_t(r)) % all.size()];
                Attempt(p, [&] { TimedRound(p, wm, true); });
            }
        // Idle needs input to get both programs to their box: not under weston.
        for (int r = 0; wm != "weston" && r < idleRounds; ++r)
            Attempt(relaytap,
                    [&] { IdleRound(relaytap, baseline, wm, std::chrono::seconds(idleSeconds)); });
        PrintTable(EnvironmentTitle(wm), all);
    }
    if (results.size() > 1) PrintWindowManagerTable(results);
}
