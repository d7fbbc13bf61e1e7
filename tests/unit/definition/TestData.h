// Small builders for the definition tests: byte strings written the way the format reads, and
// values written the way a tree holds them.
#pragma once

#include "format/Definition.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace deftest {

using Bytes = std::vector<std::uint8_t>;

// One piece of a byte string: a byte given as a number, or raw characters.
struct Piece {
    std::string bytes;
    Piece(int b) : bytes(1, static_cast<char>(b)) {}
    Piece(const char* s) : bytes(s) {}
    Piece(std::string s) : bytes(std::move(s)) {}
};

inline Bytes B(std::initializer_list<Piece> pieces) {
    Bytes out;
    for (const Piece& p : pieces)
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
}

// A short string with its length byte in front, as names are stored.
inline std::string S(const std::string& s) {
    return static_cast<char>(s.size()) + s;
}

inline std::string AsString(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

inline def::Value Int(std::int64_t v) {
    def::Value x;
    x.kind = def::ValueKind::Int32;
    x.integer = v;
    return x;
}

inline def::Value Of(def::ValueKind kind, std::string text = {}) {
    def::Value x;
    x.kind = kind;
    x.text = std::move(text);
    return x;
}

inline def::Value Str(std::string text) {
    return Of(def::ValueKind::String, std::move(text));
}
inline def::Value Id(std::string text) {
    return Of(def::ValueKind::Ident, std::move(text));
}

inline def::Value ListOf(std::vector<def::Value> items) {
    def::Value x = Of(def::ValueKind::List);
    x.list = std::move(items);
    return x;
}

inline def::Value SetOf(std::vector<std::string> elements) {
    def::Value x = Of(def::ValueKind::Set);
    x.set = std::move(elements);
    return x;
}

inline def::Property Prop(std::string name, def::Value v) {
    def::Property p;
    p.name = std::move(name);
    p.value = std::move(v);
    return p;
}

inline def::ObjectNode Node(std::string name, std::string className,
                            std::vector<def::Property> properties = {},
                            std::vector<def::ObjectNode> children = {}) {
    def::ObjectNode n;
    n.name = std::move(name);
    n.className = std::move(className);
    n.properties = std::move(properties);
    n.children = std::move(children);
    return n;
}

// The message of the FormatError that `f` throws, or "(no error)".
template <typename F> std::string ErrorOf(F f) {
    try {
        f();
    } catch (const def::FormatError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace deftest
