// Where a form's window goes under a window manager, for every order in which the server's
// answers can come. The form's rectangle is its outer frame: whatever the order, the frame ends
// where the definition puts it and the window inside it, unless the user or a tiling window
// manager put it elsewhere.
#include "fltk/WindowPlacement.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <vector>

namespace fltk {

void PrintTo(const WindowPlacement::Geometry& g, std::ostream* out) {
    *out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

} // namespace fltk

void PrintTo(const TRect& r, std::ostream* out) {
    *out << r.width << "x" << r.height << "+" << r.left << "+" << r.top;
}

namespace {

using fltk::WindowPlacement;
using Geometry = WindowPlacement::Geometry;

// Form1's definition under openbox: the frame a fixed window gets there.
constexpr TRect kOuter{236, 156, 696, 480};
constexpr TFrameExtents kFrame{1, 24, 1, 1}; // left, top, right, bottom
// The window inside that frame: what every case must end with, unless it says otherwise.
constexpr Geometry kInside{237, 180, 694, 455};
// Mapped by the unframed guess: the window where the frame goes, at the frame's size.
constexpr Geometry kGuess{236, 156, 696, 480};
// Where the window manager puts that window: the frame at the place asked, the window inside.
constexpr Geometry kGuessFramed{237, 180, 696, 480};
// A window placed by gravity, its size corrected for the frame told: the frame's place is asked.
constexpr Geometry kCorrected{236, 156, 694, 455};

// One thing that happens, in the order the program sees it. The peer's side of the contract:
// it asks the server for each request the placement gives, and takes what the server reports
// only through Configured, asking nothing back.
struct Step {
    enum Kind {
        Told,     // the window manager sets the window's _NET_FRAME_EXTENTS
        Reported, // a ConfigureNotify made after the server saw our last request
        Stale,    // a ConfigureNotify made before the server saw our last request
        Resized,  // the program sets the form's rectangle
    } kind;
    Geometry window{};
    TRect outer{};
    TFrameExtents frame{};
};

Step Told(TFrameExtents frame = kFrame) {
    return {Step::Told, {}, {}, frame};
}
Step Reported(Geometry window) {
    return {Step::Reported, window};
}
Step Stale(Geometry window) {
    return {Step::Stale, window};
}
Step Resized(TRect outer) {
    return {Step::Resized, {}, outer};
}

using Word = WindowPlacement::FrameWord;

struct Case {
    const char* order;
    Word word; // what the frame the window is mapped by is worth
    std::vector<Step> steps;
    TRect outer = kOuter;      // the form's rectangle at the end
    Geometry window = kInside; // the last place and size asked of the server
    // Every rectangle the form took on the way, in order: a stale report must not show as one.
    std::vector<TRect> outers = {kOuter};
    // The frame it is mapped by, unless it is the window manager's real one or a guess of none.
    std::optional<TFrameExtents> said = {};
};

// Plays the steps as the form peer does, with the server's serials; returns what it saw.
struct Play {
    WindowPlacement placement;
    unsigned long serial;
    TRect outer = kOuter;
    std::vector<TRect> outers = {kOuter};
    Geometry asked{};
    // Requests after the map that carried a place.
    int moves = 0;

    explicit Play(const Case& c, unsigned long firstSerial = 100) : serial(firstSerial) {
        TFrameExtents frame = c.said ? *c.said : c.word == Word::Guess ? TFrameExtents{} : kFrame;
        asked = placement.Unmapped(kOuter, frame, c.word).to;
        Send();
        for (const Step& step : c.steps)
            Run(step);
    }

    void Send() { placement.Sent(++serial); }

    void Ask(const WindowPlacement::Request& request) {
        if (request.move) {
            asked = request.to;
            ++moves;
        }
        asked.width = request.to.width;
        asked.height = request.to.height;
        Send();
    }

    void Take(const TRect& rect) {
        outer = rect;
        if (outers.back() != rect) outers.push_back(rect);
    }

    void Run(const Step& step) {
        switch (step.kind) {
        case Step::Told: {
            WindowPlacement::Correction correction = placement.FrameTold(step.frame);
            if (correction == WindowPlacement::Correction::Nothing) break;
            WindowPlacement::Request request = placement.Moved(outer);
            // Where the frame moved, the place is asked even where it seems to be there.
            request.move = request.move || correction == WindowPlacement::Correction::Place;
            Ask(request);
            break;
        }
        case Step::Reported:
        case Step::Stale: {
            unsigned long made = step.kind == Step::Stale ? serial - 1 : serial;
            if (!placement.Current(made)) break;
            if (auto moved = placement.Configured(step.window)) Take(*moved);
            break;
        }
        case Step::Resized:
            Take(step.outer);
            Ask(placement.Moved(outer));
            break;
        }
    }
};

const std::vector<Case> kOrders = {
    {"no window manager: placed inside the frame at once", Word::Final, {Reported(kInside)}},
    {"frame said before the map: placed inside it at once",
     Word::Said,
     {Reported(kInside), Told()}},
    {"frame told after the map: the size corrected once, the frame's place asked",
     Word::Guess,
     {Reported(kGuessFramed), Told(), Reported(kInside)},
     kOuter,
     kCorrected},
    {"frame told before the window manager's first report, which comes after the correction",
     Word::Guess,
     {Told(), Stale(kGuessFramed), Reported(kInside)},
     kOuter,
     kCorrected},
    {"a report of the older size after the correction, made before the server saw it",
     Word::Guess,
     {Reported(kGuessFramed), Told(), Stale(kGuessFramed), Reported(kInside)},
     kOuter,
     kCorrected},
    {"all answers at once after a first paint that took seconds",
     Word::Guess,
     {Told(), Stale(kGuess), Stale(kGuessFramed), Reported(kInside)},
     kOuter,
     kCorrected},
    {"reparented late: moved twice before the frame is told",
     Word::Guess,
     {Reported(kGuess), Reported({240, 190, 696, 480}), Reported(kGuessFramed), Told(),
      Reported(kInside)},
     kOuter,
     kCorrected},
    {"the frame told twice, the first one no frame",
     Word::Guess,
     {Told({0, 0, 0, 0}), Told(), Reported(kInside)},
     kOuter,
     kCorrected},
    {"the frame changes once told (a new title font): the frame goes to its place again",
     Word::Guess,
     {Told(), Reported(kInside), Told({1, 28, 1, 1}), Stale(kInside),
      Reported({237, 184, 694, 451})},
     kOuter,
     {236, 156, 694, 451}},
    {"the probes' frame was another kind's: moved inside the window's own",
     Word::Said,
     {Told({2, 30, 2, 6}), Reported({238, 186, 692, 444})},
     kOuter,
     {238, 186, 692, 444}},
    {"the frame never told (no extents from this window manager): the guess stands",
     Word::Guess,
     {Reported(kGuessFramed)},
     kOuter,
     kGuess},
    {"the program resizes the form while the frame is pending",
     Word::Guess,
     {Reported(kGuessFramed), Resized({236, 156, 800, 600}), Stale(kGuessFramed),
      Reported({237, 180, 800, 600}), Told(), Reported({237, 180, 798, 575})},
     {236, 156, 800, 600},
     {236, 156, 798, 575},
     {kOuter, {236, 156, 800, 600}}},
    {"the program moves the form once the frame is told: the frame's place is asked",
     Word::Guess,
     {Told(), Reported(kInside), Resized({300, 200, 696, 480}), Reported({301, 224, 694, 455})},
     {300, 200, 696, 480},
     {300, 200, 694, 455},
     {kOuter, {300, 200, 696, 480}}},
    // What a window manager answers before the map places the window, but only the frame told
    // on the window is the word: Enlightenment answers with no frame, puts the frame where the
    // window asked to be, reports the window inside it, and only then tells the frame.
    {"no frame said before the map, a frame told after: the window reported in it is no move",
     Word::Said,
     {Reported(kGuessFramed), Told(), Reported(kInside)},
     kOuter,
     kCorrected,
     {kOuter},
     TFrameExtents{}},
    {"the frame said before the map, a report on the way there before it is told: not asked again",
     Word::Said,
     {Reported({236, 156, 694, 455}), Told(), Reported(kInside)}},
    {"a user's move before the frame is told is not taken for the frame's place",
     Word::Said,
     {Reported({400, 300, 694, 455})},
     kOuter,
     kInside},
    {"the frame said before the map, a user's move once the frame is told is followed",
     Word::Said,
     {Reported(kInside), Told(), Reported({400, 300, 694, 455})},
     {399, 276, 696, 480},
     kInside,
     {kOuter, {399, 276, 696, 480}}},
    {"a user's move after the frame is told is followed",
     Word::Guess,
     {Told(), Reported(kInside), Reported({400, 300, 694, 455})},
     {399, 276, 696, 480},
     kCorrected,
     {kOuter, {399, 276, 696, 480}}},
    // The window manager framed the window where it was asked to go, the user moved it, and
    // only then did the program hear of the frame: the correction keeps the user's place.
    {"a user's move before the frame is told is followed once it is",
     Word::Guess,
     {Reported(kGuessFramed), Reported({400, 300, 696, 480}), Told(),
      Reported({400, 300, 694, 455})},
     {399, 276, 696, 480},
     kCorrected,
     {kOuter, {399, 276, 696, 480}}},
    {"a user's resize is followed",
     Word::Guess,
     {Told(), Reported(kInside), Reported({237, 180, 900, 700})},
     {236, 156, 902, 725},
     kCorrected,
     {kOuter, {236, 156, 902, 725}}},
    {"a tiling window manager's layout is followed, whatever was asked",
     Word::Guess,
     {Told({0, 0, 0, 0}), Reported({0, 0, 960, 1200})},
     {0, 0, 960, 1200},
     kGuess,
     {kOuter, {0, 0, 960, 1200}}},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.order;
}

class Orders : public testing::TestWithParam<Case> {};

// The requests with a place a window placed by gravity needs after the map: one for each move
// of the program's, and one for each frame that changes once the first is told.
int NeededMoves(const Case& c) {
    int moves = 0;
    TRect at = kOuter;
    std::optional<TFrameExtents> told;
    for (const Step& step : c.steps) {
        if (step.kind == Step::Told) {
            if (told && *told != step.frame) ++moves;
            told = step.frame;
        }
        if (step.kind != Step::Resized) continue;
        if (step.outer.left != at.left || step.outer.top != at.top) ++moves;
        at = step.outer;
    }
    return moves;
}

TEST_P(Orders, FrameEndsWhereTheFormSays) {
    const Case& c = GetParam();
    Play play(c);
    EXPECT_EQ(play.outer, c.outer) << c.order;
    EXPECT_EQ(play.asked, c.window) << c.order;
    EXPECT_EQ(play.outers, c.outers) << c.order;
    // After the map a window placed by gravity is asked for a place only where it needs one:
    // any other could take back a move by the user.
    if (play.placement.ByGravity()) {
        EXPECT_EQ(play.moves, NeededMoves(c)) << c.order;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowPlacement, Orders, testing::ValuesIn(kOrders),
                         [](const testing::TestParamInfo<Case>& info) {
                             return "Order" + std::to_string(info.index);
                         });

// A window placed by gravity is asked for its frame's place for good: a correction after the
// frame is told carries a size alone, so a move the user made before the program heard of the
// frame stays (the window manager may carry the request out after the move).
TEST(WindowPlacement, PlacedByGravityTheFrameToldCorrectsTheSizeAlone) {
    for (TFrameExtents said : {TFrameExtents{}, kFrame}) {
        WindowPlacement placement;
        Word word = said == TFrameExtents{} ? Word::Said : Word::Guess;
        placement.Unmapped(kOuter, {}, word);
        ASSERT_TRUE(placement.ByGravity());
        EXPECT_EQ(placement.FrameTold(kFrame), WindowPlacement::Correction::Size);
        WindowPlacement::Request request = placement.Moved(kOuter);
        EXPECT_FALSE(request.move);
        EXPECT_EQ(request.to, kCorrected);
        EXPECT_TRUE(placement.ByGravity()) << "still asked for the frame's place";
        EXPECT_EQ(placement.FrameTold(kFrame), WindowPlacement::Correction::Nothing)
            << "the same frame told again";
    }
    WindowPlacement placement;
    placement.Unmapped(kOuter, kFrame, Word::Said);
    EXPECT_FALSE(placement.ByGravity()) << "a frame said places the window inside it";
    EXPECT_EQ(placement.FrameTold({2, 30, 2, 6}), WindowPlacement::Correction::Place);
}

// A frame that changes once told may grow around the window rather than from its place (metacity,
// when the desktop's resolution changes its title font): the frame is asked to its place again.
TEST(WindowPlacement, PlacedByGravityALaterFrameMovesTheFrameBack) {
    WindowPlacement placement;
    placement.Unmapped(kOuter, {}, Word::Guess);
    placement.FrameTold(kFrame);
    EXPECT_EQ(placement.FrameTold({1, 28, 1, 1}), WindowPlacement::Correction::Place);
}

TEST(WindowPlacement, ReportsBeforeTheLastRequestAreStaleAcrossTheSerialsWrap) {
    WindowPlacement placement;
    placement.Sent(ULONG_MAX - 1);
    EXPECT_FALSE(placement.Current(ULONG_MAX - 2));
    EXPECT_TRUE(placement.Current(ULONG_MAX - 1));
    EXPECT_TRUE(placement.Current(3)) << "after the wrap";
}

} // namespace
