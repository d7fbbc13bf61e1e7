// Text definitions from untrusted bytes: the parser must either refuse them with a FormatError
// that gives a line and column, or give a tree that the binary form holds exactly and the text
// writer prints back to the same tree; the tree then reads into a form with nothing but the
// reader's own errors.
#include "Check.h"
#include "StandIn.h"

#include "format/Definition.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::Require;

// "fuzz:LINE:COLUMN: ..." with LINE among the text's lines.
bool LocatesError(std::string_view message, const std::string& text) {
    constexpr std::string_view prefix = "fuzz:";
    if (!message.starts_with(prefix)) return false;
    const char* p = message.data() + prefix.size();
    const char* end = message.data() + message.size();
    long line = 0, column = 0;
    auto r = std::from_chars(p, end, line);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != ':') return false;
    r = std::from_chars(r.ptr + 1, end, column);
    if (r.ec != std::errc() || !std::string_view(r.ptr, end).starts_with(": ")) return false;
    const long lines = 1 + std::count(text.begin(), text.end(), '\n');
    return line >= 1 && line <= lines && column >= 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    def::ObjectNode tree;
    try {
        tree = def::ParseText(text, "fuzz");
    } catch (const def::FormatError& e) {
        Require(LocatesError(e.what(), text), "a syntax error gives a line and column", e.what());
        return 0;
    }

    std::vector<std::uint8_t> binary;
    std::string dumped;
    def::ObjectNode again;
    try {
        binary = def::WriteBinary(tree);
        Require(def::WriteBinary(def::ReadBinary(binary.data(), binary.size(), "compiled")) ==
                    binary,
                "compiled bytes read back to the same bytes");
        dumped = def::WriteText(tree);
        again = def::ParseText(dumped, "dumped");
    } catch (const def::FormatError& e) {
        Require(false, "what the text form says, the binary form holds and the writer prints",
                e.what());
    }
    Require(def::WriteBinary(again) == binary, "printed text compiles to the same bytes");
    Require(def::WriteText(again) == dumped, "printed text prints again unchanged");

    fuzz::ReadIntoStandIn(std::move(tree));
    return 0;
}
