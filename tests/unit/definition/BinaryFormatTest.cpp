// The binary form: how each kind is written, and how the reader copes with data it cannot trust.
#include "TestData.h"
#include "format/Definition.h"
#include "format/Visitor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

// The largest single allocation made through operator new, so a test can show that a declared
// length was refused before anything was allocated for it; and how many there were.
namespace {
// A test sets these counters to zero directly before the call it measures, since building its own
// data and messages allocates too. They are plain variables and count for the whole program, so
// measured code must not run beside other threads.
std::size_t largestAllocation = 0;
std::size_t allocations = 0;
} // namespace

// Replaces the global operator new for the whole test program, the library under test included. It
// must not allocate through new itself, or it would call itself without end. A size of 0 is raised
// to 1 because malloc(0) may return null, which would be taken for a failure here.
void* operator new(std::size_t size) {
    if (size > largestAllocation) largestAllocation = size;
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC cannot see that these pair with the operator new above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may pick this sized form instead of the one above, so both have to hand the memory
// back to free.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace deftest;
using def::ValueKind;

// "TFORM1" is the resource name that the error messages start with.
def::ObjectNode Read(const Bytes& b) {
    return def::ReadBinary(b.data(), b.size(), "TFORM1");
}

// A stream holding one component "F: TForm" with the single property `P = value`.
Bytes WithValue(const Bytes& value) {
    // S writes a length byte before the text, so the header takes 4 + 6 + 2 + 2 = 14 bytes and the
    // value starts at offset 14.
    Bytes b = B({"TPF0", S("TForm"), S("F"), S("P")});
    b.insert(b.end(), value.begin(), value.end());
    // The first zero ends the property list, the second the list of children.
    b.push_back(0);
    b.push_back(0);
    return b;
}

def::Value Collection(std::vector<def::CollectionItem> items) {
    def::Value v = Of(ValueKind::Collection);
    v.items = std::move(items);
    return v;
}

// The count is in ten-thousandths, so 12345 stands for 1.2345.
def::Value Currency(std::int64_t units) {
    def::Value v = Of(ValueKind::Currency);
    v.integer = units;
    return v;
}

// A tree with every kind of value and every kind of component prefix.
def::ObjectNode RichTree() {
    // One item carries an explicit index and the other none, because the index is optional in the
    // stored form and both ways have to survive a round trip.
    def::CollectionItem ordered{3, {Prop("Width", Int(50)), Prop("Title", Str("Name"))}};
    def::CollectionItem plain{std::nullopt, {}};
    def::ObjectNode bar =
        Node("ToolBar1", "TToolBar", {Prop("Height", Int(29))},
             {Node("ToolButton1", "TToolButton",
                   {Prop("Caption", Str("relaytap")), Prop("OnClick", Id("ToolButton1Click"))})});
    // The ChildPos flag and the position have to be set together; the writer refuses a node where
    // they disagree.
    bar.flags = def::Inline | def::ChildPos;
    bar.position = 2;
    bar.children[0].flags = def::Inherited;
    // The values are chosen to reach different encodings: -5000000000 needs 64 bits, 300
    // characters do not fit a one-byte length, and the accented hint has to go out as UTF-8. The
    // binary value gives its length explicitly because it starts with a zero byte, at which a
    // plain C string would end.
    return Node("Form1", "TForm1",
                {Prop("Left", Int(236)), Prop("Big", Int(-5000000000)),
                 Prop("Caption", Str("Form1")), Prop("Hint", Str("h\xC3\xA9llo")),
                 Prop("Long", Str(std::string(300, 'x'))), Prop("Visible", Of(ValueKind::True)),
                 Prop("Enabled", Of(ValueKind::False)), Prop("PopupMenu", Of(ValueKind::Nil)),
                 Prop("Color", Id("clBtnFace")), Prop("Font.Style", SetOf({"fsBold", "fsItalic"})),
                 Prop("Anchors", SetOf({})),
                 Prop("Data", Of(ValueKind::Binary, std::string("\x00\x01\xFF", 3))),
                 Prop("Items", ListOf({Str("a"), Int(-5), ListOf({})})),
                 Prop("Columns", Collection({ordered, plain})),
                 Prop("Ratio", Of(ValueKind::Double, "12345678")),
                 Prop("Wide", Of(ValueKind::Extended, "0123456789")),
                 Prop("Small", Of(ValueKind::Single, "abcd")),
                 Prop("When", Of(ValueKind::Date, "ABCDEFGH")), Prop("Price", Currency(12345))},
                {bar});
}

TEST(BinaryFormat, EachKindHasItsEncoding) {
    struct Case {
        def::Value value;
        Bytes expected;
    };
    // One more than a length byte can hold, so the string moves to the tag with a four-byte
    // length: 256 is written 0, 1, 0, 0, lowest byte first.
    const std::string long256(256, 'a');
    // The number after the opening brace is the value's tag. The integer ranges are signed, so 128
    // needs two bytes although it would fit one unsigned. In the collection, 1 opens an item and 0
    // closes it; the second item has its index, 2, 7 (a one-byte integer of 7), before the 1, and
    // the last 0 ends the collection.
    const Case cases[] = {
        // Integers take the smallest tag, whatever kind they were held as.
        {Int(0), B({2, 0})},
        {Int(127), B({2, 0x7F})},
        {Int(-128), B({2, 0x80})},
        {Int(128), B({3, 0x80, 0})},
        {Int(-129), B({3, 0x7F, 0xFF})},
        {Int(236), B({3, 0xEC, 0})},
        {Int(32768), B({4, 0, 0x80, 0, 0})},
        {Int(-2147483648LL), B({4, 0, 0, 0, 0x80})},
        {Int(2147483648LL), B({19, 0, 0, 0, 0x80, 0, 0, 0, 0})},
        {Int(INT64_MIN), B({19, 0, 0, 0, 0, 0, 0, 0, 0x80})},
        // Strings: short ASCII, long ASCII, anything else as UTF-8.
        {Str(""), B({6, 0})},
        {Str(std::string(255, 'a')), B({6, 255, std::string(255, 'a')})},
        {Str(long256), B({12, 0, 1, 0, 0, long256})},
        {Of(ValueKind::WideString, "caf\xC3\xA9"), B({20, 5, 0, 0, 0, "caf\xC3\xA9"})},
        {Of(ValueKind::False), B({8})},
        {Of(ValueKind::True), B({9})},
        {Of(ValueKind::Nil), B({13})},
        {Id("clBtnFace"), B({7, S("clBtnFace")})},
        {SetOf({}), B({11, 0})},
        {SetOf({"fsBold", "fsItalic"}), B({11, S("fsBold"), S("fsItalic"), 0})},
        {Of(ValueKind::Binary, std::string("\x00\xAB", 2)), B({10, 2, 0, 0, 0, 0, 0xAB})},
        {ListOf({}), B({1, 0})},
        {ListOf({Str("a"), ListOf({Int(1)})}), B({1, 6, 1, "a", 1, 2, 1, 0, 0})},
        {Collection({{std::nullopt, {Prop("W", Int(5))}}, {7, {}}}),
         B({14, 1, S("W"), 2, 5, 0, 2, 7, 1, 0, 0})},
        // Floating-point values keep their raw bytes; currency is a count of 1/10000 units.
        {Of(ValueKind::Extended, "0123456789"), B({5, "0123456789"})},
        {Of(ValueKind::Single, "abcd"), B({15, "abcd"})},
        {Of(ValueKind::Double, "abcdefgh"), B({21, "abcdefgh"})},
        {Of(ValueKind::Date, "abcdefgh"), B({17, "abcdefgh"})},
        {Currency(-2), B({16, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.expected));
        const Bytes written = def::WriteBinary(Node("F", "TForm", {Prop("P", c.value)}));
        // The whole stream is compared, so the header and the closing zeros are checked along with
        // the value.
        EXPECT_EQ(written, WithValue(c.expected));
        // And it reads back to the same bytes.
        EXPECT_EQ(def::WriteBinary(Read(written)), written);
    }
}

TEST(BinaryFormat, ReaderDecodesEveryStringKindToUtf8) {
    struct Case {
        Bytes value;
        std::string text;
    };
    // Tag 6 has a one-byte length and tag 12 a four-byte one, both over Latin-1 bytes. Tag 18
    // counts UTF-16 units, so its 3 units take 6 bytes; the pair D83D DE00 is the single character
    // U+1F600, four bytes in UTF-8. Tag 20 counts bytes of UTF-8.
    const Case cases[] = {
        {B({6, 4, "caf\xE9"}), "caf\xC3\xA9"}, // Latin-1
        {B({12, 2, 0, 0, 0, "\xA0\xFF"}), "\xC2\xA0\xC3\xBF"},
        {B({18, 3, 0, 0, 0, 'A', 0, 0xE9, 0, 0xAC, 0x20}), "A\xC3\xA9\xE2\x82\xAC"},
        {B({18, 2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80"}, // surrogate pair
        {B({20, 4, 0, 0, 0, "\xF0\x9F\x98\x80"}), "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        const def::ObjectNode root = Read(WithValue(c.value));
        ASSERT_EQ(root.properties.size(), 1u);
        // The tag a string was stored under makes no difference to callers: each of these counts
        // as a string and holds UTF-8.
        EXPECT_TRUE(root.properties[0].value.IsString());
        EXPECT_EQ(root.properties[0].value.text, c.text);
    }
}

TEST(BinaryFormat, ComponentPrefixCarriesFlagsAndPosition) {
    // clang-format off
    const Bytes b = B({"TPF0", S("TForm1"), S("Form1"), 0,                  // root, no prefix
                       0xF6, 2, 3, S("TFrame1"), S("Frame1"), 0,            // inline, position 3
                       0xF1, S("TButton"), S("Button1"), 0, 0, 0,           // inherited
                       0xF2, 3, 0x00, 0x01, S("TLabel"), S("Label1"), 0, 0, // position 256
                       0});
    // clang-format on
    const def::ObjectNode root = Read(b);
    ASSERT_EQ(root.children.size(), 2u);
    const def::ObjectNode& frame = root.children[0];
    // The low half of the prefix byte holds the flags: 0xF6 is 4 for Inline plus 2 for ChildPos,
    // and 0xF1 is Inherited alone.
    EXPECT_EQ(frame.flags, def::Inline | def::ChildPos);
    EXPECT_EQ(frame.position, 3);
    // The signature and the root's two names take 17 bytes and the end of its properties one more,
    // so the offset is that of the prefix byte, not of the class name.
    EXPECT_EQ(frame.offset, 18u);
    ASSERT_EQ(frame.children.size(), 1u);
    EXPECT_EQ(frame.children[0].flags, def::Inherited);
    EXPECT_FALSE(frame.children[0].position.has_value());
    // The position is stored as an ordinary tagged integer: tag 3, then 0x00 0x01 with the low
    // byte first.
    EXPECT_EQ(root.children[1].position, 256);
    EXPECT_EQ(def::WriteBinary(root), b);
}

TEST(BinaryFormat, RichTreeRoundTripsAndReportsEveryTruncation) {
    const Bytes b = def::WriteBinary(RichTree());
    EXPECT_EQ(def::WriteBinary(Read(b)), b);

    const std::string prefix = "TFORM1: offset ";
    // The last byte of the data closes the root, so any shorter piece is incomplete and has to be
    // refused.
    for (std::size_t cut = 0; cut < b.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // A copy of exactly `cut` bytes, so the sanitizer sees any read past its end.
        const Bytes part(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::string message = ErrorOf([&] { Read(part); });
        // CheckBinary builds no tree but must stop at the same place with the same words as the
        // reader.
        EXPECT_EQ(ErrorOf([&] { def::CheckBinary(part.data(), part.size(), "TFORM1"); }), message);
        // Has to be an assertion that ends the test, because the lines below cut the message at
        // the prefix's length and parse a number there.
        ASSERT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
        std::size_t digits = 0;
        // An error may point at the start of the piece that was cut short or at the very end, but
        // never beyond the data. The call also stores in digits how many characters the number
        // took, which the next line skips.
        EXPECT_LE(std::stoul(message.substr(prefix.size()), &digits), cut) << message;
        const std::string rest = message.substr(prefix.size() + digits);
        // With fewer than 4 bytes the signature itself is incomplete, and that is reported first.
        const bool expected = cut < 4 ? rest == ": data does not start with \"TPF0\""
                                      : rest.find("runs past the end of the data") != rest.npos;
        EXPECT_TRUE(expected) << message;
    }
}

TEST(BinaryFormat, MalformedDataIsRefusedWithItsOffsetAndPlace) {
    struct Case {
        const char* what;
        Bytes data;
        std::string message;
    };
    // 4 bytes of signature, 7 for the class name and 6 for the name, each with its length byte.
    // The offsets expected below are counted from here.
    const std::string head = AsString(B({"TPF0", S("TForm1"), S("Form1")})); // 17 bytes
    const std::string bar = AsString(B({S("TToolBar"), S("ToolBar1"), 0}));  // 19 bytes
    // An offset names the byte where the faulty piece begins. For the unknown tag it is 17 + 5 for
    // "Left" = 22. For the string in the child it is 17 + 1 + 19 + 12 + 12 + 8 = 69, the string's
    // tag. Items of a collection are numbered from 0, so [1] is the second.
    const Case cases[] = {
        {"no signature", B({"TPF1", S("TForm1")}), "offset 0: data does not start with \"TPF0\""},
        {"empty data", B({}), "offset 0: data does not start with \"TPF0\""},
        {"unknown tag", B({head, S("Left"), 0x63, 0, 0}),
         "offset 22: Form1.Left: unknown value tag 99"},
        {"end-of-list as a value", B({head, S("Left"), 0, 0, 0}),
         "offset 22: Form1.Left: end-of-list marker where a value should be"},
        {"string in a child cut short",
         B({head, 0, bar, S("TToolButton"), S("ToolButton1"), S("Caption"), 6, 9, "Tool"}),
         "offset 69: ToolButton1.Caption: string runs past the end of the data"},
        {"huge long string", B({head, S("Hint"), 12, 0xF0, 0xFF, 0xFF, 0xFF, "abc"}),
         "offset 22: Form1.Hint: string runs past the end of the data"},
        {"huge binary", B({head, S("Data"), 10, 0xF0, 0xFF, 0xFF, 0xFF, 0, 0}),
         "offset 22: Form1.Data: binary data runs past the end of the data"},
        {"huge wide string", B({head, S("Hint"), 18, 0xF0, 0xFF, 0xFF, 0xFF, 0, 0}),
         "offset 22: Form1.Hint: wide string runs past the end of the data"},
        {"bad value inside an item", B({head, S("Columns"), 14, 1, 0, 1, S("W"), 0x63}),
         "offset 31: Form1.Columns[1].W: unknown value tag 99"},
        {"bad item marker", B({head, S("Columns"), 14, 5, 0, 0}),
         "offset 26: Form1.Columns: expected a collection item (0x01)"},
        {"unpaired surrogate", B({head, S("Hint"), 18, 1, 0, 0, 0, 0x00, 0xD8, 0, 0}),
         "offset 22: Form1.Hint: unpaired surrogate in wide string"},
        {"bad UTF-8", B({head, S("Hint"), 20, 2, 0, 0, 0, 0xC3, 0x28, 0, 0}),
         "offset 22: Form1.Hint: UTF-8 string is not valid UTF-8"},
        {"unknown prefix flags", B({head, 0, 0xF8, S("TButton"), S("B"), 0, 0, 0}),
         "offset 18: Form1: unknown flags in component prefix 0xF8"},
        {"position not an integer", B({head, 0, 0xF2, 9, S("TButton"), S("B"), 0, 0, 0}),
         "offset 19: Form1: child position is not an integer"},
        {"empty class name", B({head, 0, 0xF1, 0, 0, 0, 0, 0}),
         "offset 19: Form1: empty class name"},
        {"trailing data", B({head, 0, 0, 0}),
         "offset 19: unexpected data after the root component"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset after the trace above, which may allocate for its own text.
        largestAllocation = 0;
        const std::string message =
            ErrorOf([&] { def::ReadBinary(c.data.data(), c.data.size(), "TFORM1"); });
        // The huge cases declare 0xFFFFFFF0 bytes or units with only a few behind them. Staying
        // below 4096 shows that the length was held against the remaining data before any buffer
        // was reserved.
        EXPECT_LT(largestAllocation, 4096u);
        EXPECT_EQ(message, "TFORM1: " + c.message);
        EXPECT_EQ(ErrorOf([&] { def::CheckBinary(c.data.data(), c.data.size(), "TFORM1"); }),
                  message);
    }
}

// What a visitor is told, one line a piece, each value as the stream WithValue would make of it.
class Recorder final : public def::Visitor {
public:
    std::vector<std::string> lines;
    // Switched off for a tree, so that its lines are the beginnings of those recorded from the
    // data.
    bool withOffsets = true;

    // Names arrive as views and are copied into the line, so the record does not depend on how
    // long the visited data lives.
    void BeginComponent(const def::ComponentHeader& c) override {
        lines.push_back("begin " + std::string(c.name) + ": " + std::string(c.className) +
                        " flags " + std::to_string(c.flags) + " position " +
                        (c.position ? std::to_string(*c.position) : "none") + At(c.offset));
    }
    // Writing the value under a fixed name turns it into bytes, so two values compare equal
    // exactly when they would be stored alike.
    void Property(std::string_view name, const def::Value& value, std::size_t offset) override {
        const Bytes written = def::WriteBinary(Node("F", "TForm", {Prop("P", value)}));
        lines.push_back(std::string(name) + " = " + ::testing::PrintToString(written) + At(offset));
    }
    void EndComponent() override { lines.push_back("end"); }

private:
    std::string At(std::size_t offset) const {
        return withOffsets ? " at " + std::to_string(offset) : "";
    }
};

TEST(BinaryFormat, VisitorIsToldWhatTheTreeHoldsInStoredOrder) {
    const def::ObjectNode tree = RichTree();
    const Bytes b = def::WriteBinary(tree);
    Recorder fromBinary, fromTree;
    def::VisitBinary(b.data(), b.size(), "TFORM1", fromBinary);
    fromTree.withOffsets = false;
    def::Visit(tree, fromTree);

    // Stops the test on a mismatch, since the loop indexes both lists by the length of one.
    ASSERT_EQ(fromBinary.lines.size(), fromTree.lines.size());
    // Each line from the data is cut to the length of the tree's line, which removes the " at N"
    // that only the former has.
    for (std::size_t i = 0; i < fromTree.lines.size(); ++i)
        EXPECT_EQ(fromBinary.lines[i].substr(0, fromTree.lines[i].size()), fromTree.lines[i]);
    // Where each piece starts in the data: the root after the signature, its first property
    // after the root's two names.
    EXPECT_EQ(fromBinary.lines[0], "begin Form1: TForm1 flags 0 position none at 4");
    // 236 is above 127 and so takes the two-byte tag 3. The offset is that of the property's name,
    // 4 + 7 + 6 = 17, not of its value.
    EXPECT_EQ(fromBinary.lines[1],
              "Left = " + ::testing::PrintToString(WithValue(B({3, 0xEC, 0}))) + " at 17");
    EXPECT_EQ(fromBinary.lines.back(), "end");
}

// Checking reads nothing into memory: a definition ten times larger costs no more allocations,
// whatever its strings, lists, sets and collections hold.
TEST(BinaryFormat, CheckingAllocatesNothingPerComponent) {
    // The captions and handler names are too long for the buffer inside a std::string, so copying
    // even one per component would show in the count.
    auto definition = [](int components) {
        def::ObjectNode root = RichTree();
        for (int i = 0; i < components; ++i)
            root.children.push_back(
                Node("Button" + std::to_string(i), "TButton",
                     {Prop("Caption", Str("a caption longer than a short string")),
                      Prop("Hint", Of(ValueKind::WideString, "wide \xC3\xA9")),
                      Prop("OnClick", Id("AHandlerWithAVeryLongName"))}));
        return def::WriteBinary(root);
    };
    auto allocationsToCheck = [](const Bytes& b) {
        allocations = 0;
        def::CheckBinary(b.data(), b.size(), "TFORM1");
        return allocations;
    };
    const Bytes small = definition(10), large = definition(100);
    // The two counts only have to be equal, not zero: a fixed cost is allowed, one that grows with
    // the components is not.
    EXPECT_EQ(allocationsToCheck(large), allocationsToCheck(small));
}

TEST(BinaryFormat, NestingIsBounded) {
    // MaxDepth components nested inside each other are fine; one more is refused.
    auto nested = [](int depth) {
        Bytes b = B({"TPF0"});
        // Each level writes its class, its name and the zero ending its properties, and leaves its
        // list of children open for the next level.
        for (int i = 0; i < depth; ++i) {
            const Bytes c = B({S("TPanel"), S("P" + std::to_string(i)), 0});
            b.insert(b.end(), c.begin(), c.end());
        }
        // One zero per level closes the open lists of children.
        b.insert(b.end(), static_cast<std::size_t>(depth), 0);
        return b;
    };
    EXPECT_NO_THROW(Read(nested(def::MaxDepth)));
    // The components P0 to P63 take 10 x 11 + 54 x 12 = 758 bytes after the 4 of the signature, so
    // 762 is where the 65th begins. The message names P63, the innermost one accepted.
    EXPECT_EQ(ErrorOf([&] { Read(nested(def::MaxDepth + 1)); }),
              "TFORM1: offset 762: P63: nesting deeper than 64 levels");

    // Lists nested far deeper than the stack could take end in the same error, not a crash.
    Bytes lists = WithValue(Bytes(100000, 1));
    // Each byte of value 1 opens another list, and none is closed; the depth limit has to be
    // reached before the missing ends matter.
    const std::string message = ErrorOf([&] { Read(lists); });
    EXPECT_NE(message.find("F.P: nesting deeper than 64 levels"), std::string::npos) << message;

    // The writer refuses what the reader would.
    def::Value deep = ListOf({});
    // The starting list is one level already, so MaxDepth more wrappings make it exactly one too
    // deep.
    for (int i = 0; i < def::MaxDepth; ++i)
        deep = ListOf({deep});
    EXPECT_NE(ErrorOf([&] {
                  def::WriteBinary(Node("F", "TForm", {Prop("P", deep)}));
              }).find("F.P: nesting deeper than 64 levels"),
              std::string::npos);
}

TEST(BinaryFormat, WriterRefusesTreesTheFormatCannotHold) {
    struct Case {
        def::ObjectNode tree;
        std::string message;
    };
    // ChildPos is left out of the flags on purpose, so the position has nothing in the stored form
    // to announce it.
    def::ObjectNode positionWithoutFlag = Node("B", "TButton");
    positionWithoutFlag.position = 1;
    // Empty names are refused because a zero length byte is what ends a list of properties,
    // children or set elements. A class name stops at 239 bytes because a length of 240 is 0xF0,
    // which stands where a component prefix may stand and would be taken for one. A property name
    // has no such neighbour and may fill its length byte up to 255.
    const Case cases[] = {
        {Node("F", "TForm", {Prop("", Int(1))}), "F: empty property name"},
        {Node("F", "", {}), "F: empty class name"},
        {Node("F", std::string(240, 'T')), "F: class name is longer than 239 bytes"},
        {Node("F", "TForm", {Prop(std::string(256, 'p'), Int(1))}),
         "F." + std::string(256, 'p') + ": property name is longer than 255 bytes"},
        {Node("F", "TForm", {Prop("Hint", Str("\xC3"))}), "F.Hint: string is not valid UTF-8"},
        {Node("F", "TForm", {Prop("Style", SetOf({""}))}), "F.Style: empty set element"},
        {Node("F", "TForm", {Prop("Ratio", Of(ValueKind::Double, "1234"))}),
         "F.Ratio: floating-point value must be 8 bytes"},
        {Node("F", "TForm", {}, {positionWithoutFlag}), "B: child position and its flag disagree"},
    };
    // The writer's messages begin with the path in the tree; there is no resource name or offset
    // to report yet.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { def::WriteBinary(c.tree); }), c.message);
}

} // namespace
