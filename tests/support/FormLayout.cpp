/*
 * Parses a form definition into a node tree once, then answers questions about places by walking
 * that tree. Stored positions are relative to the parent, so a lookup adds up offsets on its way
 * down. The overloads that take a resolution start from the unscaled result and pass each length
 * through Scale. The two shared layouts are loaded on first use and kept until the process ends.
 */
#include "FormLayout.h"

#include "format/Names.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace formlayout {

namespace {

// A property that is missing or not an integer gives nullopt, so each caller picks its own
// default.
std::optional<int> IntegerProperty(const def::ObjectNode& node, const std::string& name) {
    for (const def::Property& p : node.properties)
        if (names::Equal(p.name, name) && p.value.IsInteger())
            return static_cast<int>(p.value.integer);
    return std::nullopt;
}

// The component's bounds relative to its parent. A tool button stores only its place: its size
// is the bar's button size (the toolkit's defaults when the bar stores none).
bool Find(const def::ObjectNode& node, const std::string& name, xharness::Rect origin,
          xharness::Rect& found) {
    // Depth first, and the first match wins. Each child's rectangle serves as the origin for its
    // own children: a panel at 10,20 holding a button at 5,6 gives 15,26. The starting node itself
    // is never matched.
    for (const def::ObjectNode& child : node.children) {
        xharness::Rect r{origin.x + IntegerProperty(child, "Left").value_or(0),
                         origin.y + IntegerProperty(child, "Top").value_or(0),
                         IntegerProperty(child, "Width").value_or(0),
                         IntegerProperty(child, "Height").value_or(0)};
        // Here node is the button's parent, so the size comes from the bar and replaces any width
        // or height read from the button.
        if (names::Equal(child.className, "TToolButton")) {
            r.width = IntegerProperty(node, "ButtonWidth").value_or(23);
            r.height = IntegerProperty(node, "ButtonHeight").value_or(22);
        }
        if (names::Equal(child.name, name)) {
            found = r;
            return true;
        }
        if (Find(child, name, r, found)) return true;
    }
    return false;
}

} // namespace

FormLayout::FormLayout(const std::string& path) : path_(path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    root_ = def::ParseText(text.str(), path);
}

xharness::Rect FormLayout::Frame() const {
    return {IntegerProperty(root_, "Left").value_or(0), IntegerProperty(root_, "Top").value_or(0),
            IntegerProperty(root_, "Width").value_or(0),
            IntegerProperty(root_, "Height").value_or(0)};
}

int FormLayout::PixelsPerInch() const {
    return IntegerProperty(root_, "PixelsPerInch").value_or(96);
}

xharness::Rect FormLayout::Frame(int ppi, const xharness::Extents& frame) const {
    xharness::Rect stored = Frame();
    // Only the client area scales; the frame keeps its thickness. With a stored width of 400,
    // borders of 4 and 4, and 96 to 144 ppi, 392 becomes 588 and the outer width 596.
    int width = Scale(stored.width - frame.left - frame.right, PixelsPerInch(), ppi);
    int height = Scale(stored.height - frame.top - frame.bottom, PixelsPerInch(), ppi);
    return {stored.x, stored.y, width + frame.left + frame.right,
            height + frame.top + frame.bottom};
}

xharness::Rect FormLayout::Bounds(const std::string& component, int ppi) const {
    xharness::Rect r = Bounds(component);
    bool onTheForm = false;
    // Looks at direct children only, while the Bounds call above searches the whole tree and has
    // already thrown if the name is nowhere.
    for (const def::ObjectNode& child : root_.children)
        onTheForm = onTheForm || names::Equal(child.name, component);
    if (!onTheForm)
        throw std::invalid_argument(path_ + ": \"" + component +
                                    "\" is not on the form itself: its scaled place is its "
                                    "parent's to say");
    int from = PixelsPerInch();
    return {Scale(r.x, from, ppi), Scale(r.y, from, ppi), Scale(r.width, from, ppi),
            Scale(r.height, from, ppi)};
}

Point FormLayout::CentreOf(const std::string& component, int ppi) const {
    xharness::Rect r = Bounds(component, ppi);
    return {r.x + r.width / 2, r.y + r.height / 2};
}

int Scale(int length, int from, int to) {
    // Long long keeps the doubled product from overflowing int. For length 2 from 96 to 120, the
    // exact 2.5 becomes (480 + 96) / 192 = 3, and -2 gives -3. The value of from must not be zero.
    long long scaled = 2LL * length * to, twice = 2LL * from;
    // (2 a b + c) / 2c, away from zero for negative lengths alike.
    return static_cast<int>(scaled >= 0 ? (scaled + from) / twice : (scaled - from) / twice);
}

xharness::Rect FormLayout::Bounds(const std::string& component) const {
    xharness::Rect found;
    if (!Find(root_, component, {}, found))
        throw std::runtime_error(path_ + ": no component \"" + component + "\"");
    return found;
}

Point FormLayout::CentreOf(const std::string& component) const {
    xharness::Rect r = Bounds(component);
    return {r.x + r.width / 2, r.y + r.height / 2};
}

const FormLayout& Form1Layout() {
    // Built on the first call; if the constructor throws, the next call tries again.
    static const FormLayout layout(RELAYTAP_APP_DIR "/Unit1.form");
    return layout;
}

const FormLayout& Form2Layout() {
    static const FormLayout layout(RELAYTAP_APP_DIR "/Unit2.form");
    return layout;
}

} // namespace formlayout
