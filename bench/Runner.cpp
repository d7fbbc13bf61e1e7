// Runs relaytap and the plain-FLTK baseline in turn on a private Xvfb (with and without openbox)
// and prints what each costs: start-up to the main window's map and first paint, the relay from a
// press on "relaytap" to the message box, peak memory, idle CPU and wake-ups, and the time to exit
// once the X server is gone.
//
//   bench_runner [--rounds N] [--idle-rounds N] [--idle-seconds S] [--mode wm|nowm|both]
// RELAYTAP_BENCH_WRAPPER, when set, is a command put in front of each program (strace, perf).
#include "Program.h"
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

// Where the controls sit in their windows' client areas (both programs place them alike).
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
    long ProcStatus(const char* field) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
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

// A window's area has been drawn: a button there shows its edges and its caption.
bool Painted(XClient& x, WindowId w, Rect inClient) {
    Rect client = x.ClientGeometry(w);
    auto pixels =
        x.Capture({client.x + inClient.x, client.y + inClient.y, inClient.width, inClient.height});
    std::set<std::uint32_t> colours(pixels.begin(), pixels.end());
    return colours.size() >= 3;
}

std::optional<Clock::time_point> WaitPainted(XClient& x, WindowId w, Rect inClient,
                                             std::chrono::milliseconds timeout = 10s) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (Painted(x, w, inClient)) return Clock::now();
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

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
    {"idle CPU time over the window", "ms", "0"},
    {"idle wake-ups over the window", "", "0"},
    {"X server killed -> exit", "ms", "< 1000"},
};

using Samples = std::vector<double>[kMetricCount];

struct Contender {
    const char* name;
    std::string path;
    Samples samples;
    int failures = 0;
    int badExits = 0; // any status but 1 after the X server went
    std::string lastError;
};

// Start-up, the relay twice over, and (when `exitTiming`) the X server's loss; the server is
// started here and is gone afterwards.
struct Session {
    std::unique_ptr<XServer> server;
    std::unique_ptr<WindowWatch> watch;
    std::unique_ptr<XClient> x;

    explicit Session(bool wm) {
        ServerOptions options;
        options.windowManager = wm;
        server = std::make_unique<XServer>(options);
        // openbox announces itself before it has finished starting (its own fonts and theme):
        // let that pass, or it competes with the program for the cores.
        if (wm) std::this_thread::sleep_for(500ms);
        watch = std::make_unique<WindowWatch>(server->DisplayName());
        x = std::make_unique<XClient>(server->DisplayName());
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

std::runtime_error Failure(const std::string& what, Process& p) {
    std::string err = p.Stderr();
    return std::runtime_error(what + (err.empty() ? "" : " (stderr: " + err.substr(0, 200) + ")"));
}

// Shows Form2, then presses "relaytap" and dismisses the box, twice; the latencies.
std::pair<double, double> Relay(Session& s, Process& p, WindowId form1) {
    Clock::time_point before = Clock::now();
    ClickAt(*s.x, form1, kShowForm2);
    auto form2 = s.watch->WaitMapped("Form2", before);
    if (!form2) throw Failure("Form2 did not appear", p);
    if (!WaitPainted(*s.x, form2->window, kRelaytap)) throw Failure("Form2 was not drawn", p);
    if (s.server->HasWindowManager() &&
        !WaitUntil([&] { return s.x->ActiveWindow() == form2->window; }))
        throw Failure("Form2 did not become active", p);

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
        WaitPainted(*s.x, box->window, {0, 0, boxClient.width, boxClient.height});
        s.x->Click(boxClient.x + boxClient.width / 2, boxClient.y + boxClient.height - 22);
        if (!s.watch->WaitGone(box->window)) throw Failure("the message box stayed", p);
        if (s.server->HasWindowManager())
            WaitUntil([&] { return s.x->ActiveWindow() == form2->window; }, 2s);
    }
    return {latency[0], latency[1]};
}

// Starts the program and waits for its main window, mapped and drawn.
WindowId StartUp(Session& s, Process& p, Contender& prog) {
    auto form1 = s.watch->WaitMapped("Form1", p.Started());
    if (!form1) throw Failure("Form1 did not appear", p);
    long hwm = p.ProcStatus("VmHWM");
    auto painted = WaitPainted(*s.x, form1->window, kShowForm2);
    if (!painted) throw Failure("Form1 was not drawn", p);
    // The first text is laid out only as the window is drawn, after its map.
    long hwmPainted = p.ProcStatus("VmHWM");
    prog.samples[kMap].push_back(Ms(form1->when - p.Started()));
    prog.samples[kPaint].push_back(Ms(*painted - p.Started()));
    prog.samples[kRss].push_back(double(hwm));
    prog.samples[kRssPainted].push_back(double(hwmPainted));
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

void TimedRound(Contender& prog, bool wm, bool record) {
    Session s(wm);
    Process p(prog.path, s.server->DisplayName());
    Contender scratch{prog.name, prog.path, {}, 0, 0, {}};
    Contender& into = record ? prog : scratch;
    WindowId form1 = StartUp(s, p, into);
    auto [first, again] = Relay(s, p, form1);
    into.samples[kRelay].push_back(first);
    into.samples[kRelayAgain].push_back(again);
    RecordExit(into, p, s.KillServer());
}

// Both programs started and used (Form2 up, the box shown and dismissed), then left alone
// side by side; what each does while nothing happens.
void IdleRound(Contender& a, Contender& b, bool wm, std::chrono::seconds window) {
    Session s(wm);
    std::vector<std::pair<Contender*, std::unique_ptr<Process>>> running;
    for (Contender* prog : {&a, &b}) {
        auto p = std::make_unique<Process>(prog->path, s.server->DisplayName());
        Contender scratch{prog->name, prog->path, {}, 0, 0, {}};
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

void PrintTable(const char* mode, Contender& relaytap, Contender& baseline) {
    std::printf("\n%s\n", mode);
    std::printf("| %-40s | %-18s | %-18s | %-5s | %-7s |\n", "median (min-max)", "relaytap",
                "baseline", "ratio", "target");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(20, '-').c_str(),
                std::string(20, '-').c_str(), std::string(7, '-').c_str(),
                std::string(9, '-').c_str());
    for (int m = 0; m < kMetricCount; ++m) {
        Summary r = Summarise(relaytap.samples[m]), b = Summarise(baseline.samples[m]);
        std::string name = std::string(kMetrics[m].name) +
                           (*kMetrics[m].unit ? std::string(", ") + kMetrics[m].unit : "");
        char ratio[16] = "-";
        if (r.count && b.count && b.median > 0)
            std::snprintf(ratio, sizeof ratio, "%.2f", r.median / b.median);
        std::printf("| %-40s | %-18s | %-18s | %-5s | %-7s |\n", name.c_str(), Cell(r).c_str(),
                    Cell(b).c_str(), ratio, kMetrics[m].target);
    }
    std::printf(
        "samples: %zu timed rounds each after a warm-up, %zu idle rounds; failed rounds: "
        "relaytap %d, baseline %d; exits with a status other than 1: relaytap %d, baseline %d\n",
        relaytap.samples[kMap].size(), relaytap.samples[kIdleCpu].size(), relaytap.failures,
        baseline.failures, relaytap.badExits, baseline.badExits);
    for (Contender* p : {&relaytap, &baseline})
        if (!p->lastError.empty())
            std::printf("last failure of %s: %s\n", p->name, p->lastError.c_str());
    std::fflush(stdout);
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

} // namespace

int main(int argc, char** argv) {
    int rounds = 21, idleRounds = 3, idleSeconds = 10;
    std::string mode = "both";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (flag == "--idle-rounds")
            idleRounds = std::atoi(argv[i + 1]);
        else if (flag == "--idle-seconds")
            idleSeconds = std::atoi(argv[i + 1]);
        else if (flag == "--mode")
            mode = argv[i + 1];
        else {
            std::fprintf(stderr,
                         "usage: %s [--rounds N] [--idle-rounds N] [--idle-seconds S] "
                         "[--mode wm|nowm|both]\n",
                         argv[0]);
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);

    std::vector<bool> modes;
    if (mode != "wm") modes.push_back(false);
    if (mode != "nowm") modes.push_back(true);
    for (bool wm : modes) {
        Contender relaytap{
            "relaytap", ProgramPath("RELAYTAP_BENCH_PROGRAM", RELAYTAP_PROGRAM), {}, 0, 0, {}};
        Contender baseline{
            "baseline", ProgramPath("RELAYTAP_BENCH_BASELINE", BASELINE_PROGRAM), {}, 0, 0, {}};
        // A warm-up round each (page cache, font cache), then the two alternate.
        for (Contender* p : {&relaytap, &baseline})
            Attempt(*p, [&] { TimedRound(*p, wm, false); });
        for (int r = 0; r < rounds; ++r) {
            Contender* order[2] = {&relaytap, &baseline};
            if (r % 2) std::swap(order[0], order[1]);
            for (Contender* p : order)
                Attempt(*p, [&] { TimedRound(*p, wm, true); });
        }
        for (int r = 0; r < idleRounds; ++r)
            Attempt(relaytap,
                    [&] { IdleRound(relaytap, baseline, wm, std::chrono::seconds(idleSeconds)); });
        PrintTable(wm ? "Xvfb + openbox" : "Xvfb, no window manager", relaytap, baseline);
    }
}
