// How the component library scales: one form of N push buttons (Left, Top, Width, Height,
// Caption, TabOrder, OnClick bound to one handler), read from its binary definition in memory,
// beside the same N buttons made directly with FLTK. For each N it times the format check alone,
// reading (the check, then construction), destruction before any show, the first show to
// painted, and destruction once shown, and it counts heap bytes per component; and, for the
// library, the form laid out anew at 192 dpi (as when the desktop's resolution changes while it
// runs), hidden and shown to painted; every figure
// comes from a fresh process, rounds alternate between the two, and the table gives medians.
//
//   bench_scale [--rounds R] [--sizes 10,100,1000] [--no-show-above N]
//   bench_scale --one lib|fltk N show|noshow     (one measurement; what the driver runs)
#include "XHarness.h"

#include "format/Visitor.h"
#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/Reader.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kColumns = 25;
constexpr int kFormWidth = 1904, kFormHeight = 1000;

struct Place {
    int left, top;
};
Place ButtonPlace(int i) {
    return {4 + (i % kColumns) * 76, 4 + (i / kColumns) * 26};
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

long HeapInUse() {
    return static_cast<long>(mallinfo2().uordblks);
}

// ---- the library ----

class TScaleForm : public TForm {
    PUBLISHED_CLASS()
public:
    using TForm::TForm;
    int clicks = 0;
    void ButtonClick(TObject*) { ++clicks; }
};

constexpr MethodInfo scaleMethods[] = {Handler<&TScaleForm::ButtonClick>("ButtonClick")};
constinit const TClassInfo TScaleForm::classInfo{"TScaleForm", &TForm::classInfo, nullptr, {},
                                                 {},           scaleMethods};

// The binary definition, written directly rather than parsed from text: the bench's own tree
// would otherwise sit in the heap beside the one it measures.
class Writer {
public:
    std::vector<std::uint8_t> bytes{'T', 'P', 'F', '0'};
    void Short(std::string_view s) {
        bytes.push_back(static_cast<std::uint8_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void Int(std::string_view name, int v) {
        Short(name);
        if (v >= -128 && v <= 127) {
            bytes.push_back(2);
            bytes.push_back(static_cast<std::uint8_t>(v));
        } else if (v >= -32768 && v <= 32767) {
            bytes.push_back(3);
            Raw(v, 2);
        } else {
            bytes.push_back(4);
            Raw(v, 4);
        }
    }
    void String(std::string_view name, std::string_view v, std::uint8_t tag) {
        Short(name);
        bytes.push_back(tag);
        Short(v);
    }
    void End() { bytes.push_back(0); }

private:
    void Raw(int v, int size) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
};

constexpr std::uint8_t kString = 6, kIdent = 7;

std::vector<std::uint8_t> Definition(int n) {
    Writer w;
    w.Short("TScaleForm");
    w.Short("ScaleForm");
    w.Int("Left", 8);
    w.Int("Top", 8);
    w.Int("Width", kFormWidth);
    w.Int("Height", kFormHeight);
    w.String("Caption", "Scale", kString);
    w.End();
    for (int i = 0; i < n; ++i) {
        Place p = ButtonPlace(i);
        std::string name = "Button" + std::to_string(i + 1);
        w.Short("TButton");
        w.Short(name);
        w.Int("Left", p.left);
        w.Int("Top", p.top);
        w.Int("Width", 75);
        w.Int("Height", 25);
        w.String("Caption", name, kString);
        w.Int("TabOrder", i);
        w.String("OnClick", "ButtonClick", kIdent);
        w.End(); // properties
        w.End(); // children
    }
    w.End(); // the form's children
    return std::move(w.bytes);
}

// Waits until the top-level window is on the screen and has drawn what its first expose asked
// for: mapped (a round trip to ask), every event read and dispatched, everything flushed and the
// server done with it.
void WaitPainted(Fl_Window& window) {
    for (;;) {
        Fl::check();
        if (window.shown()) {
            XWindowAttributes a;
            XSync(fl_display, False);
            if (XGetWindowAttributes(fl_display, fl_xid(&window), &a) && a.map_state == IsViewable)
                break;
        }
        Fl::wait(0.001);
    }
    XSync(fl_display, False);
    while (XPending(fl_display))
        Fl::check();
    Fl::flush();
    XSync(fl_display, False);
}

struct Figures {
    double check = 0, construct = 0, destroy = 0, show = 0, destroyShown = 0;
    double rescale = 0, rescaleShown = 0;
    long checkBytes = 0, objectBytes = 0, shownBytes = 0;
};

Figures MeasureLibrary(int n, bool show) {
    Figures f;
    // A program has its desktop before it reads its forms (which ask it for the screen's
    // resolution); opened before the clock starts, as FLTK's display is.
    if (!CurrentDesktop()) std::abort();
    std::vector<std::uint8_t> data = Definition(n);
    long heap0 = HeapInUse();
    auto t0 = Clock::now();
    def::CheckBinary(data.data(), data.size(), "TSCALEFORM");
    f.check = Ms(Clock::now() - t0);
    long heapChecked = HeapInUse();
    f.checkBytes = heapChecked - heap0;

    t0 = Clock::now();
    auto* form = new TScaleForm(nullptr);
    ReadComponent(*form, data, "TSCALEFORM");
    f.construct = Ms(Clock::now() - t0);
    f.objectBytes = HeapInUse() - heapChecked;
    // What was built is what the definition says: every button, in tab order, bound.
    auto* last = dynamic_cast<TButton*>(form->Components().back());
    if (form->ComponentCount() != n || !last || last->TabOrder() != n - 1) std::abort();
    last->Click();
    if (form->clicks != 1) std::abort();

    t0 = Clock::now();
    form->ScaleInPlace(192);
    f.rescale = Ms(Clock::now() - t0);
    if (last->Width() != 150) std::abort();

    t0 = Clock::now();
    delete form;
    f.destroy = Ms(Clock::now() - t0);

    if (show) {
        form = new TScaleForm(nullptr);
        ReadComponent(*form, data, "TSCALEFORM");
        long before = HeapInUse();
        t0 = Clock::now();
        form->Show();
        Fl_Window* window = Fl::first_window();
        if (!window) std::abort();
        WaitPainted(*window);
        f.show = Ms(Clock::now() - t0);
        f.shownBytes = HeapInUse() - before;
        t0 = Clock::now();
        form->ScaleInPlace(192);
        WaitPainted(*window);
        f.rescaleShown = Ms(Clock::now() - t0);
        t0 = Clock::now();
        delete form;
        XSync(fl_display, False);
        f.destroyShown = Ms(Clock::now() - t0);
    }
    return f;
}

// ---- the same buttons straight on FLTK ----

void Clicked(Fl_Widget*, void* count) {
    ++*static_cast<int*>(count);
}

Fl_Window* MakeWindow(int n, int& clicks) {
    Fl_Group::current(nullptr);
    auto* window = new Fl_Window(8, 8, kFormWidth, kFormHeight);
    window->end();
    window->copy_label("Scale");
    for (int i = 0; i < n; ++i) {
        Place p = ButtonPlace(i);
        auto* b = new Fl_Button(p.left, p.top, 75, 25);
        b->copy_label(("Button" + std::to_string(i + 1)).c_str());
        b->callback(&Clicked, &clicks);
        window->add(b);
    }
    return window;
}

Figures MeasureFltk(int n, bool show) {
    Figures f;
    int clicks = 0;
    long heap0 = HeapInUse();
    auto t0 = Clock::now();
    Fl_Window* window = MakeWindow(n, clicks);
    f.construct = Ms(Clock::now() - t0);
    f.objectBytes = HeapInUse() - heap0;
    t0 = Clock::now();
    delete window;
    f.destroy = Ms(Clock::now() - t0);

    if (show) {
        fl_open_display();
        window = MakeWindow(n, clicks);
        long before = HeapInUse();
        t0 = Clock::now();
        window->show();
        WaitPainted(*window);
        f.show = Ms(Clock::now() - t0);
        f.shownBytes = HeapInUse() - before;
        t0 = Clock::now();
        delete window;
        XSync(fl_display, False);
        f.destroyShown = Ms(Clock::now() - t0);
    }
    return f;
}

// A first touch of a page costs tens of microseconds on this machine (a virtual machine whose
// page faults go through its host), enough to hide what the code does: both programs get a
// heap grown and touched once before any clock starts, kept by malloc when freed, so the
// times are their own work. What they take is counted apart, in bytes per component.
void PrepareHeap(int n) {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    std::vector<void*> blocks;
    const long bytes = 16L * 1024 * 1024 + 2400L * n;
    for (long done = 0; done < bytes; done += 1 << 20) {
        void* block = std::malloc(1 << 20);
        if (!block) break;
        std::memset(block, 1, 1 << 20);
        blocks.push_back(block);
    }
    for (void* block : blocks)
        std::free(block);
}

int One(const std::string& what, int n, bool show) {
    if (!std::getenv("BENCH_SCALE_COLD_HEAP")) PrepareHeap(n);
    Figures f = what == "lib" ? MeasureLibrary(n, show) : MeasureFltk(n, show);
    std::printf("%.4f %.4f %.4f %.4f %.4f %ld %ld %ld %.4f %.4f\n", f.check, f.construct, f.destroy,
                f.show, f.destroyShown, f.checkBytes, f.objectBytes, f.shownBytes, f.rescale,
                f.rescaleShown);
    std::fflush(stdout);
    // The figures are out; the process's own exit is not measured.
    _exit(0);
}

// ---- the driver ----

// Runs this program for one measurement and reads its line of figures.
bool RunOne(const std::string& display, const std::string& what, int n, bool show, Figures& f) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("DISPLAY", display.c_str(), 1);
        std::string count = std::to_string(n);
        execl("/proc/self/exe", "bench_scale", "--one", what.c_str(), count.c_str(),
              show ? "show" : "noshow", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char buffer[512];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::istringstream in(line);
    in >> f.check >> f.construct >> f.destroy >> f.show >> f.destroyShown >> f.checkBytes >>
        f.objectBytes >> f.shownBytes >> f.rescale >> f.rescaleShown;
    return bool(in);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Summary {
    double check, construct, destroy, show, destroyShown, checkBytes, objectBytes, shownBytes;
    double rescale, rescaleShown;
};

Summary Summarise(const std::vector<Figures>& runs) {
    auto med = [&](auto field) {
        std::vector<double> v;
        for (const Figures& f : runs)
            v.push_back(static_cast<double>(f.*field));
        return Median(v);
    };
    return {med(&Figures::check),       med(&Figures::construct),    med(&Figures::destroy),
            med(&Figures::show),        med(&Figures::destroyShown), med(&Figures::checkBytes),
            med(&Figures::objectBytes), med(&Figures::shownBytes),   med(&Figures::rescale),
            med(&Figures::rescaleShown)};
}

std::vector<int> ParseSizes(const std::string& list) {
    std::vector<int> sizes;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (int n = std::atoi(item.c_str()); n > 0) sizes.push_back(n);
    return sizes;
}

int Drive(int rounds, const std::vector<int>& sizes, int noShowAbove) {
    xharness::XServer server;
    std::map<int, std::pair<Summary, Summary>> results;
    std::printf("rounds: %d per size and program, alternating which goes first\n", rounds);
    for (int n : sizes) {
        bool show = n <= noShowAbove;
        std::vector<Figures> lib, fltk;
        for (int r = 0; r < rounds + 1; ++r) { // the first round warms caches and is dropped
            Figures a, b;
            bool libFirst = r % 2 == 0;
            bool ok = libFirst ? RunOne(server.DisplayName(), "lib", n, show, a) &&
                                     RunOne(server.DisplayName(), "fltk", n, show, b)
                               : RunOne(server.DisplayName(), "fltk", n, show, b) &&
                                     RunOne(server.DisplayName(), "lib", n, show, a);
            if (!ok) {
                std::fprintf(stderr, "bench_scale: a measurement at N = %d failed\n", n);
                return 1;
            }
            if (r == 0) continue;
            lib.push_back(a);
            fltk.push_back(b);
        }
        results[n] = {Summarise(lib), Summarise(fltk)};
        std::fprintf(stderr, "N = %d done\n", n);
    }

    std::printf("\nmedians; per-component figures in microseconds and bytes\n");
    std::printf("| N | check ms | read ms | FLTK create ms | read / FLTK | "
                "destroy ms | FLTK destroy ms | show->painted ms | FLTK show ms | destroy shown "
                "ms | FLTK destroy shown ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (auto& [n, s] : results) {
        auto& [l, f] = s;
        std::printf("| %d | %.2f | %.2f | %.3f | %.1f | %.2f | %.3f |", n, l.check, l.construct,
                    f.construct, l.construct / f.construct, l.destroy, f.destroy);
        if (n <= noShowAbove)
            std::printf(" %.1f | %.1f | %.2f | %.2f |\n", l.show, f.show, l.destroyShown,
                        f.destroyShown);
        else
            std::printf(" - | - | - | - |\n");
    }
    std::printf("\nper component, microseconds\n");
    std::printf("| N | check | read | destroy | show | destroy shown | FLTK create | FLTK "
                "destroy | FLTK show | FLTK destroy shown |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (auto& [n, s] : results) {
        auto& [l, f] = s;
        double k = 1000.0 / n;
        bool shown = n <= noShowAbove;
        std::printf("| %d | %.3f | %.3f | %.3f | ", n, l.check * k, l.construct * k, l.destroy * k);
        if (shown)
            std::printf("%.2f | %.3f | ", l.show * k, l.destroyShown * k);
        else
            std::printf("- | - | ");
        std::printf("%.3f | %.3f | ", f.construct * k, f.destroy * k);
        if (shown)
            std::printf("%.2f | %.3f |\n", f.show * k, f.destroyShown * k);
        else
            std::printf("- | - |\n");
    }
    std::printf("\nheap per component, bytes\n");
    std::printf("| N | format check | components | peers, shown | library in all, shown | FLTK "
                "buttons | FLTK, shown | library over FLTK |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (auto& [n, s] : results) {
        auto& [l, f] = s;
        if (n > noShowAbove) {
            std::printf("| %d | %.0f | %.0f | - | - | %.0f | - | %.0f (not shown) |\n", n,
                        l.checkBytes / n, l.objectBytes / n, f.objectBytes / n,
                        (l.objectBytes - f.objectBytes) / n);
            continue;
        }
        double lib = (l.objectBytes + l.shownBytes) / n, fltk = (f.objectBytes + f.shownBytes) / n;
        std::printf("| %d | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f |\n", n,
                    l.checkBytes / n, l.objectBytes / n, l.shownBytes / n, lib, f.objectBytes / n,
                    f.shownBytes / n, lib - fltk);
    }
    std::printf("\nlaid out anew at 192 dpi against reading and showing\n");
    std::printf("| N | read ms | rescale ms | rescale / read | show->painted ms | rescale "
                "shown->painted ms | rescale shown / show |\n|---|---|---|---|---|---|---|\n");
    for (auto& [n, s] : results) {
        const Summary& l = s.first;
        std::printf("| %d | %.2f | %.2f | %.2f | ", n, l.construct, l.rescale,
                    l.rescale / l.construct);
        if (n <= noShowAbove)
            std::printf("%.1f | %.1f | %.2f |\n", l.show, l.rescaleShown, l.rescaleShown / l.show);
        else
            std::printf("- | - | - |\n");
    }
    std::printf("\ngrowth, time(10N) / time(N) (linear: 10)\n");
    std::printf("| from | to | read | destroy | destroy shown | check "
                "|\n|---|---|---|---|---|---|\n");
    for (auto it = results.begin(); it != results.end(); ++it) {
        auto next = std::next(it);
        if (next == results.end()) break;
        auto& a = it->second.first;
        auto& b = next->second.first;
        std::printf("| %d | %d | %.1f | %.1f | ", it->first, next->first, b.construct / a.construct,
                    b.destroy / a.destroy);
        if (next->first <= noShowAbove)
            std::printf("%.1f | ", b.destroyShown / a.destroyShown);
        else
            std::printf("- | ");
        std::printf("%.1f |\n", b.check / a.check);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0)
        return One(argv[2], std::atoi(argv[3]), std::strcmp(argv[4], "show") == 0);
    int rounds = 11, noShowAbove = 100000;
    std::vector<int> sizes{10, 100, 1000, 10000, 100000};
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--sizes")
            sizes = ParseSizes(argv[i + 1]);
        else if (option == "--no-show-above")
            noShowAbove = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: bench_scale [--rounds R] [--sizes N,N,...] "
                                 "[--no-show-above N]\n");
            return 2;
        }
    }
    return Drive(rounds, sizes, noShowAbove);
}
