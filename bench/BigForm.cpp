// Writes a copy of a window definition with COUNT more push buttons, for the bench's copy of the
// program whose hidden Form2 is large:
//   bench_bigform IN.form COUNT OUT.form
// Each added button is set like the program's own "relaytap": Left, Top, Width, Height, Caption,
// TabOrder and OnClick (bound to relaytapClick). They sit in rows of 8 below that button, so
// none covers it.
#include "format/Definition.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

def::Property Integer(const char* name, std::int64_t v) {
    def::Property p;
    p.name = name;
    p.value.kind = def::ValueKind::Int32; // the writer picks the smallest tag that holds it
    p.value.integer = v;
    return p;
}

def::Property Text(const char* name, def::ValueKind kind, std::string text) {
    def::Property p;
    p.name = name;
    p.value.kind = kind;
    p.value.text = std::move(text);
    return p;
}

def::ObjectNode Button(int n) {
    def::ObjectNode b;
    b.className = "TButton";
    b.name = "Extra" + std::to_string(n);
    const int i = n - 1;
    b.properties = {
        Integer("Left", 8 + (i % 8) * 84),
        Integer("Top", 120 + (i / 8) * 30),
        Integer("Width", 75),
        Integer("Height", 25),
        Text("Caption", def::ValueKind::String, b.name),
        Integer("TabOrder", n),
        Text("OnClick", def::ValueKind::Ident, "relaytapClick"),
    };
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IN.form COUNT OUT.form\n", argv[0]);
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) throw std::runtime_error(std::string(argv[1]) + ": cannot open");
        def::ObjectNode root = def::ParseText({std::istreambuf_iterator<char>(in), {}}, argv[1]);
        const int count = std::atoi(argv[2]);
        for (int n = 1; n <= count; ++n)
            root.children.push_back(Button(n));
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        if (!(out << def::WriteText(root)))
            throw std::runtime_error(std::string(argv[3]) + ": cannot write");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
