// What start-up costs per component in the window definitions: relaytap against its copy whose
// hidden Form2 carries COUNT more push buttons (relaytap_bigform, built beside it), each started
// on a fresh Xvfb with no window manager, rounds alternating which goes first after a warm-up
// round each. Prints the medians and the difference per extra button of
//   exec -> Form1 mapped, exec -> Form1 painted (wall clock), and the main thread's CPU time
//   up to the paint (/proc/PID/task/PID/schedstat, which a busy machine disturbs far less).
// With --callgrind, one run of each under callgrind instead, to Form1 painted: instructions
// per extra button, the same on a busy machine as on a quiet one.
//
//   bench_startup [--rounds N]
//   bench_startup --callgrind
// RELAYTAP_BENCH_PROGRAM and RELAYTAP_BENCH_BIGFORM name other builds of the two.
#include "WindowWatch.h"
#include "XHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace xharness;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Where Form1's button sits in its client area: painted once it shows edge, face and caption.
constexpr Rect kShowForm2{81, 54, 75, 25};

std::string ProgramPath(const char* variable, const char* built) {
    const char* chosen = getenv(variable);
    return chosen && *chosen ? chosen : built;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A program started with a command line, killed with the object if it still runs.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& display) {
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            setenv("DISPLAY", display.c_str(), 1);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    Clock::time_point Started() const { return started_; }

    // The main thread's time on a processor so far, in ms.
    double MainThreadCpuMs() const {
        const std::string pid = std::to_string(pid_);
        std::ifstream in("/proc/" + pid + "/task/" + pid + "/schedstat");
        double ns = 0;
        if (!(in >> ns)) throw std::runtime_error("no schedstat for the program");
        return ns / 1e6;
    }

    // Asks it to end (callgrind writes its figures on the way out) and waits.
    void Terminate() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    Clock::time_point started_;
};

bool Painted(XClient& x, WindowId w) {
    const Rect client = x.ClientGeometry(w);
    const auto shown = x.Capture(
        {client.x + kShowForm2.x, client.y + kShowForm2.y, kShowForm2.width, kShowForm2.height});
    return std::set<std::uint32_t>(shown.begin(), shown.end()).size() >= 3;
}

struct Sample {
    double mapped = 0, painted = 0, cpu = 0;
};

// Starts the program on a fresh server and waits until Form1 is painted; with `terminate`, ends
// it with SIGTERM afterwards rather than SIGKILL.
Sample StartOnce(const std::vector<std::string>& argv, std::chrono::seconds patience,
                 bool terminate = false) {
    XServer server;
    WindowWatch watch(server.DisplayName());
    XClient x(server.DisplayName());
    Child child(argv, server.DisplayName());
    const auto form1 = watch.WaitMapped("Form1", child.Started(), patience);
    if (!form1) throw std::runtime_error(argv.back() + ": Form1 did not appear");
    Sample s;
    s.mapped = Ms(form1->when - child.Started());
    const auto deadline = Clock::now() + patience;
    while (!Painted(x, form1->window)) {
        if (Clock::now() > deadline) throw std::runtime_error(argv.back() + ": Form1 not drawn");
        std::this_thread::sleep_for(1ms);
    }
    s.painted = Ms(Clock::now() - child.Started());
    s.cpu = child.MainThreadCpuMs();
    if (terminate) child.Terminate();
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Timed(const std::string& small, const std::string& big, int rounds) {
    std::vector<Sample> samples[2];
    const std::string* programs[2] = {&small, &big};
    for (const std::string* p : programs)
        StartOnce({*p}, 30s); // warm-up: page cache, font cache
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const int which = (r % 2) ? 1 - k : k;
            samples[which].push_back(StartOnce({*programs[which]}, 30s));
        }
    }
    std::printf(
        "| median of %d rounds | relaytap | with %d more buttons | per extra button, us |\n",
        rounds, RELAYTAP_BENCH_EXTRA_BUTTONS);
    std::printf("|---|---|---|---|\n");
    const struct {
        const char* name;
        double Sample::*field;
    } rows[] = {{"exec -> Form1 mapped, ms", &Sample::mapped},
                {"exec -> Form1 painted, ms", &Sample::painted},
                {"main thread CPU to painted, ms", &Sample::cpu}};
    for (const auto& row : rows) {
        double m[2];
        for (int i = 0; i < 2; ++i) {
            std::vector<double> v;
            for (const Sample& s : samples[i])
                v.push_back(s.*row.field);
            m[i] = Median(v);
        }
        std::printf("| %s | %.1f | %.1f | %.2f |\n", row.name, m[0], m[1],
                    (m[1] - m[0]) * 1000.0 / RELAYTAP_BENCH_EXTRA_BUTTONS);
    }
}

// Callgrind's count of instructions in its output file.
double Instructions(const std::string& file) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0)
            return std::stod(line.substr(line.find(' ') + 1));
    throw std::runtime_error(file + ": no instruction count");
}

void Callgrind(const std::string& small, const std::string& big) {
    double counts[2];
    const std::string* programs[2] = {&small, &big};
    for (int i = 0; i < 2; ++i) {
        const std::string out =
            "/tmp/relaytap-bench-callgrind-" + std::to_string(getpid()) + "-" + std::to_string(i);
        StartOnce({"/usr/bin/valgrind", "-q", "--tool=callgrind", "--callgrind-out-file=" + out,
                   *programs[i]},
                  300s, true);
        counts[i] = Instructions(out);
        std::printf("%s: %.0f instructions to Form1 painted (%s)\n", programs[i]->c_str(),
                    counts[i], out.c_str());
    }
    std::printf("per extra button: %.0f instructions\n",
                (counts[1] - counts[0]) / RELAYTAP_BENCH_EXTRA_BUTTONS);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 11;
    bool callgrind = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (flag == "--callgrind") {
            callgrind = true;
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--callgrind]\n", argv[0]);
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    const std::string small = ProgramPath("RELAYTAP_BENCH_PROGRAM", RELAYTAP_PROGRAM);
    const std::string big = ProgramPath("RELAYTAP_BENCH_BIGFORM", BIGFORM_PROGRAM);
    try {
        std::ifstream load("/proc/loadavg");
        std::string a, b, c;
        load >> a >> b >> c;
        std::printf("load average: %s %s %s\n", a.c_str(), b.c_str(), c.c_str());
        if (callgrind)
            Callgrind(small, big);
        else
            Timed(small, big, rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
}
