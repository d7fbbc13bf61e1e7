// The text form: what it compiles to, how it is laid out, and the messages a user reads when
// the source is wrong.
#include "TestData.h"
#include "format/Definition.h"

#include <gtest/gtest.h>

namespace {

using namespace deftest;
using def::ValueKind;

// Serves as both the source to compile and the exact dump to expect, so its spacing matters. The
// raw string opens right before "object" and ends after the last newline, since the writer must
// give back the same two-space indents, the same order and that final line break.
const char* const ExampleText = R"(object Form1: TForm1
  Left = 236
  Caption = 'Form1'
  Font.Height = -11
  Font.Style = []
  OldCreateOrder = False
  object ToolBar1: TToolBar
    object ToolButton1: TToolButton
      OnClick = ToolButton1Click
    end
  end
end
)";

// Pins the stored bytes. Class names come before component names there, the reverse of the text.
// Integers take the smallest kind that holds them: 236 is above 127, so it becomes kind 3 with the
// two bytes EC 00, low byte first, while -11 fits in one byte as kind 2 with F5.
TEST(TextFormat, ExampleCompilesToExactBytesAndDumpsBack) {
    // clang-format off
    const Bytes expected = B({"TPF0", S("TForm1"), S("Form1"),
                              S("Left"), 3, 0xEC, 0,
                              S("Caption"), 6, S("Form1"),
                              S("Font.Height"), 2, 0xF5,
                              S("Font.Style"), 11, 0,
                              S("OldCreateOrder"), 8,
                              0,                                 // end of Form1's properties
                              S("TToolBar"), S("ToolBar1"), 0,
                              S("TToolButton"), S("ToolButton1"),
                              S("OnClick"), 7, S("ToolButton1Click"), 0,
                              0, 0, 0});                         // ends of the child lists
    // clang-format on
    EXPECT_EQ(def::WriteBinary(def::ParseText(ExampleText, "Unit1.form")), expected);

    // Offsets count from the start of the data. The first property begins at 17: 4 bytes of
    // "TPF0", 7 for "TForm1" with its length byte and 6 for "Form1" with its own. Its value begins
    // 5 bytes later, after the stored name "Left", at the kind byte.
    const def::ObjectNode root = def::ReadBinary(expected.data(), expected.size(), "TFORM1");
    EXPECT_EQ(root.properties[0].offset, 17u);
    EXPECT_EQ(root.properties[0].value.offset, 22u);
    EXPECT_EQ(root.properties[0].value.kind, ValueKind::Int16);
    EXPECT_EQ(root.children[0].children[0].properties[0].value.text, "ToolButton1Click");
    EXPECT_EQ(def::WriteText(root), ExampleText);
}

// A tree with everything the text form can say, and the layout it gets.
TEST(TextFormat, LayoutOfEveryKindAndRoundTrip) {
    // One item without an index and one with index 3 but no properties, so the dump must show both
    // "item" and "item [3]".
    def::Value columns = Of(ValueKind::Collection);
    columns.items = {{std::nullopt, {Prop("Width", Int(50)), Prop("Title.Caption", Str("Name"))}},
                     {3, {}}};
    def::Value emptyCollection = Of(ValueKind::Collection);
    // The child has a class but no name, which the text shows as "object TBevel" with no colon.
    def::ObjectNode frame = Node("Frame1", "TFrame1", {}, {Node("", "TBevel")});
    // Inline chooses the keyword, while ChildPos goes with the position that is printed as "[2]"
    // after the class name.
    frame.flags = def::Inline | def::ChildPos;
    frame.position = 2;
    def::ObjectNode button = Node("OK", "TButton", {Prop("Default", Of(ValueKind::True))});
    button.flags = def::Inherited;
    const def::ObjectNode tree =
        Node("Form2", "TForm2",
             {Prop("Caption", Str("It's “done”")), Prop("Hint", Str("line one\r\nline two\tend")),
              Prop("Empty", Str("")), Prop("Long", Str(std::string(70, 'x'))),
              Prop("Big", Int(INT64_MIN)), Prop("Color", Id("clBtnFace")),
              Prop("PopupMenu", Of(ValueKind::Nil)), Prop("Enabled", Of(ValueKind::False)),
              Prop("Anchors", SetOf({"akLeft", "akTop"})), Prop("Font.Style", SetOf({})),
              Prop("Tiny", Of(ValueKind::Binary, "\x01\xAB")),
              Prop("Data", Of(ValueKind::Binary, std::string(40, '\x5A'))),
              Prop("Lines", ListOf({Str("a"), ListOf({Int(1), Id("b")}), ListOf({})})),
              Prop("Columns", columns), Prop("Panels", emptyCollection)},
             {frame, button});

    // Long values are broken at fixed widths: the 70 characters of Long split into 64 and 6, and
    // the 40 bytes of Data into rows of 32 and 8. A string also breaks after a line end, as in
    // Hint, while the two bytes of Tiny stay on the property's line.
    const std::string text = def::WriteText(tree);
    EXPECT_EQ(text, R"(object Form2: TForm2
  Caption = 'It''s “done”'
  Hint = 'line one'#13#10 +
    'line two'#9'end'
  Empty = ''
  Long = 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' +
    'xxxxxx'
  Big = -9223372036854775808
  Color = clBtnFace
  PopupMenu = nil
  Enabled = False
  Anchors = [akLeft, akTop]
  Font.Style = []
  Tiny = {01AB}
  Data = {
    5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A
    5A5A5A5A5A5A5A5A}
  Lines = (
    'a'
    (
      1
      b)
    ())
  Columns = <
    item
      Width = 50
      Title.Caption = 'Name'
    end
    item [3]
    end>
  Panels = <>
  inline Frame1: TFrame1 [2]
    object TBevel
    end
  end
  inherited OK: TButton
    Default = True
  end
end
)");

    // The trip is compared as text and as bytes, not as trees, because kinds differ on the way:
    // the Int helper marks 50 as Int32, but parsing "50" gives an Int8. Equal bytes therefore also
    // show that the writer picks the encoding from the value and not from the kind it was handed.
    const Bytes binary = def::WriteBinary(tree);
    const def::ObjectNode reread = def::ReadBinary(binary.data(), binary.size(), "TFORM2");
    EXPECT_EQ(def::WriteText(reread), text);
    EXPECT_EQ(def::WriteBinary(def::ParseText(text, "Unit2.form")), binary);
}

TEST(TextFormat, ValueSyntax) {
    // The field that a kind does not use is expected to keep its default, so integer is 0 for
    // strings and text is empty for numbers.
    struct Case {
        const char* source;
        ValueKind kind;
        std::int64_t integer;
        // Built from a C literal, which ends at the first zero byte, so an expected text holding a
        // zero byte would need an explicit length.
        std::string text;
    };
    // Hex digits are taken as a 64-bit pattern, so sixteen F's mean -1 and fit Int8. Character
    // codes are Unicode code points stored as UTF-8: #$E9 and #233 both give C3 A9, and a string
    // with any such character becomes Utf8String. Quoted pieces and codes that touch, or are
    // joined by '+', form one string.
    const Case cases[] = {
        {"-11", ValueKind::Int8, -11, ""},
        {"$1F", ValueKind::Int8, 31, ""},
        {"-$10", ValueKind::Int8, -16, ""},
        {"236", ValueKind::Int16, 236, ""},
        {"$FFFFFFFFFFFFFFFF", ValueKind::Int8, -1, ""},
        {"-9223372036854775808", ValueKind::Int64, INT64_MIN, ""},
        {"'it''s'", ValueKind::String, 0, "it's"},
        {"'a'#13'b'#$0A", ValueKind::String, 0, "a\rb\n"},
        {"#$E9't'#233", ValueKind::Utf8String, 0, "\xC3\xA9t\xC3\xA9"},
        {"#128512", ValueKind::Utf8String, 0, "\xF0\x9F\x98\x80"},
        {"'ab' +\n    'cd'+'e'", ValueKind::String, 0, "abcde"},
        {"'\xC3\xA9t\xC3\xA9'", ValueKind::Utf8String, 0, "\xC3\xA9t\xC3\xA9"},
        {"TRUE", ValueKind::True, 0, ""},
        {"false", ValueKind::False, 0, ""},
        {"Nil", ValueKind::Nil, 0, ""},
        {"clBtnFace", ValueKind::Ident, 0, "clBtnFace"},
        {"end", ValueKind::Ident, 0, "end"},
        {"{0a 0B\n  1c}", ValueKind::Binary, 0, "\x0A\x0B\x1C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const def::ObjectNode root =
            def::ParseText(std::string("object A: TA\n  P = ") + c.source + "\nend\n", "a.form");
        // Stops the test here if the count is wrong, as the next line indexes the first property.
        ASSERT_EQ(root.properties.size(), 1u);
        const def::Value& v = root.properties[0].value;
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.integer, c.integer);
        EXPECT_EQ(v.text, c.text);
    }
}

// The '=' after a word decides: "end = 1" is a property, while a bare "end" closes the innermost
// item or object. The source also mixes the case of its keywords and has no newline after the last
// one.
TEST(TextFormat, KeywordsNamePropertiesWhenFollowedByEquals) {
    const def::ObjectNode root = def::ParseText(
        "object A: TA\n  end = 1\n  object = 2\n  C = <\n    item\n      end = 3\n    end>\n"
        "  Object B: TB\n  END\nEnd",
        "a.form");
    ASSERT_EQ(root.properties.size(), 3u);
    EXPECT_EQ(root.properties[0].name, "end");
    EXPECT_EQ(root.properties[1].name, "object");
    EXPECT_EQ(root.properties[2].value.items[0].properties[0].name, "end");
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].name, "B");
}

// Sources whose compiled form once failed to dump, or dumped to something else (found by
// fuzzing): compile(dump(b)) == b for every b that compile wrote.
TEST(TextFormat, CompiledSourcesDumpAndCompileBack) {
    // A new entry must itself compile, since the loop starts from the bytes that compiling it
    // gives.
    const char* const sources[] = {
        // Inside a set, True, False and nil are element names, not values.
        "object A: TA\n  S = [True, nil, false]\nend\n",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        const Bytes compiled = def::WriteBinary(def::ParseText(source, "a.form"));
        const def::ObjectNode read = def::ReadBinary(compiled.data(), compiled.size(), "A");
        std::string dumped;
        // A failed dump leaves no text to compile, so the test ends here. Bytes are compared below
        // because the dump may lay the same content out differently from the source.
        ASSERT_NO_THROW(dumped = def::WriteText(read));
        EXPECT_EQ(def::WriteBinary(def::ParseText(dumped, "dumped.form")), compiled);
    }
}

// Messages start with file, line and column, both counted from 1. Columns count characters, not
// bytes: the "é" case expects 17 for '@', though it is the 18th byte of its line.
TEST(TextFormat, SyntaxErrorsSayWhereAndWhat) {
    struct Case {
        const char* source;
        const char* message;
    };
    // Something left open is mostly reported where it began: the unterminated string at its quote,
    // the list at its '('. A missing 'end' is reported where the input stops and names the
    // innermost open object. Limits are tried just past the edge: 55296 is the first surrogate,
    // $110000 is one above the last code point, and 9223372036854775808 is one above the largest
    // 64-bit integer.
    const Case cases[] = {
        {"form Form1: TForm1\nend\n", "u.form:1:1: expected 'object', 'inherited' or 'inline'"},
        {"object : TForm1\nend\n", "u.form:1:8: expected a component name after 'object'"},
        {"object Form1: 5\nend\n", "u.form:1:15: expected a class name after ':'"},
        {"object Form1: TForm1\n  Left 236\nend\n", "u.form:2:8: expected '=' after property name"},
        {"object Form1: TForm1\n  Left =\n  Top = 1\nend\n",
         "u.form:2:8: expected a value after '='"},
        {"object Form1: TForm1\n  Caption = 'Form1\nend\n", "u.form:2:13: unterminated string"},
        {"object Form1: TForm1\n  Caption = 'a' +\nend\n",
         "u.form:3:1: expected a string after '+'"},
        {"object Form1: TForm1\n  Caption = #55296\nend\n",
         "u.form:2:13: character code is not a Unicode code point"},
        {"object Form1: TForm1\n  Caption = #$110000\nend\n",
         "u.form:2:13: character code is not a Unicode code point"},
        {"object Form1: TForm1\n  Ratio = 1.5\nend\n",
         "u.form:2:11: floating-point values have no text form"},
        {"object Form1: TForm1\n  Left = 9223372036854775808\nend\n",
         "u.form:2:10: integer out of range"},
        {"object Form1: TForm1\n  Left = 12px\nend\n", "u.form:2:10: malformed number"},
        {"object Form1: TForm1\n  Data = {0A1}\nend\n",
         "u.form:2:10: odd number of hex digits in binary data"},
        {"object Form1: TForm1\n  Data = {0G}\nend\n",
         "u.form:2:12: unexpected character 'G' in binary data"},
        {"object Form1: TForm1\n  Style = [a b]\nend\n",
         "u.form:2:14: expected ',' or ']' in the set"},
        {"object Form1: TForm1\n  Items = ('a'\nend\n", "u.form:2:11: ')' missing for this list"},
        {"object Form1: TForm1\n  C = <\n    item\n      W = 1\n  >\nend\n",
         "u.form:5:3: expected a property or 'end'"},
        {"object Form1: TForm1\n  C = <\n    W = 1\n  >\nend\n",
         "u.form:3:5: expected 'item' or '>' in the collection"},
        {"object Form1: TForm1\n  Left = @\nend\n", "u.form:2:10: unexpected character '@'"},
        {"object Form1: TForm1\n  Caption = '\xC3\xA9' @\nend\n",
         "u.form:2:17: unexpected character '@'"},
        {"object Form1: TForm1\n  object ToolBar1: TToolBar\n  end\n  Left = 1\nend\n",
         "u.form:4:3: property Left comes after the child objects of Form1"},
        {"object Form1: TForm1\n  object ToolBar1: TToolBar\n    Left = 1\n",
         "u.form:4:1: 'end' missing for object ToolBar1"},
        {"object Form1: TForm1\nend\nend\n",
         "u.form:3:1: unexpected text after the root object's 'end'"},
        {"object Form1: TForm1\n  object B: TB [x]\n  end\nend\n",
         "u.form:2:17: expected an integer child position"},
        {"object Form1: TForm1\n  Caption = 'a\xFF'\nend\n",
         "u.form:2:15: text is not valid UTF-8"},
    };
    // A source that parses without error yields "(no error)" and so fails the comparison too.
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { def::ParseText(c.source, "u.form"); }), c.message) << c.source;
    }
}

TEST(TextFormat, NestingIsBounded) {
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "object P" + std::to_string(i) + ": TPanel\n";
        for (int i = 0; i < depth; ++i)
            text += "end\n";
        return text;
    };
    EXPECT_NO_THROW(def::ParseText(nested(def::MaxDepth), "deep.form"));
    EXPECT_EQ(ErrorOf([&] { def::ParseText(nested(def::MaxDepth + 1), "deep.form"); }),
              "deep.form:65:1: nesting deeper than 64 levels");

    // Lists count towards the same limit as objects. Object A is level 1, so the 64th '(' is level
    // 65; six characters stand before the first one, which puts it in column 70. The huge count
    // shows that parsing stops at the limit instead of recursing through the whole input.
    const std::string lists = "object A: TA\n  P = " + std::string(100000, '(');
    EXPECT_EQ(ErrorOf([&] { def::ParseText(lists, "deep.form"); }),
              "deep.form:2:70: nesting deeper than 64 levels");
}

TEST(TextFormat, WriterRefusesWhatTheTextCannotSay) {
    // A float read from the binary form is named with its offset there.
    const Bytes b = B({"TPF0", S("TForm1"), S("Form1"), S("Ratio"), 21, "12345678", 0, 0});
    // The offset is that of the value: 17 bytes of signature and names, then 6 for the stored
    // "Ratio", give 23, where the kind byte 21 stands.
    const def::ObjectNode fromBinary = def::ReadBinary(b.data(), b.size(), "TFORM1");
    EXPECT_EQ(ErrorOf([&] { def::WriteText(fromBinary); }),
              "offset 23: Form1.Ratio: floating-point values have no text form");

    struct Case {
        // Built by hand and not read from bytes, so the messages carry no offset and start with
        // the path of the component and property.
        def::ObjectNode tree;
        const char* message;
    };
    // An object opens with just one of the words object, inherited or inline, so both flags
    // together cannot be written.
    def::ObjectNode both = Node("F", "TForm");
    both.flags = def::Inherited | def::Inline;
    // The identifier True is refused as a plain value because it would be read back as the
    // boolean; inside a set it is an ordinary element name.
    const Case cases[] = {
        {Node("F", "TForm", {Prop("Price", Of(ValueKind::Currency))}),
         "F.Price: floating-point values have no text form"},
        {Node("F", "TForm", {Prop("Color", Id("True"))}),
         "F.Color: identifier 'True' has no text form"},
        {Node("F", "TForm", {Prop("Style", SetOf({"a b"}))}),
         "F.Style: identifier 'a b' has no text form"},
        {Node("F", "TForm", {Prop("1st", Int(1))}), "F.1st: property name '1st' has no text form"},
        {Node("my form", "TForm"), "my form: component name 'my form' has no text form"},
        {both, "F: component flags have no text form"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { def::WriteText(c.tree); }), c.message);
}

} // namespace
