// Binary definitions from untrusted bytes: the format reader must either refuse them with a
// FormatError that says where, or give a tree that writes back canonically, survives the text
// form when it has no floats, and reads into a form with nothing but the reader's own errors.
#include "Check.h"
#include "StandIn.h"

#include "format/Definition.h"
#include "format/Visitor.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::Require;

// "fuzz: offset N: ..." with N inside the data.
bool LocatesError(std::string_view message, std::size_t size) {
    constexpr std::string_view prefix = "fuzz: offset ";
    if (!message.starts_with(prefix)) return false;
    message.remove_prefix(prefix.size());
    std::size_t offset = 0;
    const auto [end, error] =
        std::from_chars(message.data(), message.data() + message.size(), offset);
    return error == std::errc() && offset <= size && std::string_view(end).starts_with(": ");
}

def::ObjectNode MustRead(const std::vector<std::uint8_t>& bytes, const char* property) {
    try {
        return def::ReadBinary(bytes.data(), bytes.size(), "written");
    } catch (const def::FormatError& e) {
        Require(false, property, e.what());
    }
    return {};
}

std::vector<std::uint8_t> MustWrite(const def::ObjectNode& tree, const char* property) {
    try {
        return def::WriteBinary(tree);
    } catch (const def::FormatError& e) {
        Require(false, property, e.what());
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The check alone, which reads nothing out, refuses exactly what reading refuses.
    std::string checked;
    try {
        def::CheckBinary(data, size, "fuzz");
    } catch (const def::FormatError& e) {
        checked = e.what();
    }
    def::ObjectNode tree;
    try {
        tree = def::ReadBinary(data, size, "fuzz");
    } catch (const def::FormatError& e) {
        Require(LocatesError(e.what(), size), "a format error gives an offset in the data",
                e.what());
        Require(checked == e.what(), "checking refuses what reading refuses, alike", checked);
        return 0;
    }
    Require(checked.empty(), "checking passes what reading reads", checked);

    // Whatever kinds the input used, writing is canonical: a second pass changes nothing.
    const std::vector<std::uint8_t> canonical = MustWrite(tree, "a tree read is writable");
    Require(MustWrite(MustRead(canonical, "written bytes read back"), "rewrite") == canonical,
            "writing a tree read from written bytes gives the same bytes");

    // The text form refuses what it cannot say (floats, names that are not identifiers); what
    // it does say must compile back to the same bytes and print the same text again.
    std::string text;
    bool sayable = true;
    try {
        text = def::WriteText(tree);
    } catch (const def::FormatError&) {
        sayable = false;
    }
    if (sayable) {
        def::ObjectNode parsed;
        try {
            parsed = def::ParseText(text, "dumped");
        } catch (const def::FormatError& e) {
            Require(false, "dumped text parses", e.what());
        }
        Require(MustWrite(parsed, "parsed dump writes") == canonical,
                "dumped text compiles to the canonical bytes");
        Require(def::WriteText(parsed) == text, "dumped text dumps again unchanged");
    }

    fuzz::ReadIntoStandIn(std::move(tree));
    return 0;
}
