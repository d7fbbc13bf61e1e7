/*
 * Reads small form definitions into a live form and checks the components, properties, handlers
 * and layout that come out, or the exact error and the untouched form when a definition is
 * refused. Text is parsed to a tree first, which then reaches ReadComponent either as it is or as
 * bytes written from it; one test hands over cut-off bytes directly. The form class publishes its
 * fields and handlers through static tables, which is how names in a definition find C++ members.
 * The parameterised error cases take both routes with a fresh form each time, so messages and
 * clean-up must agree between them.
 */
#include "toolkit/Reader.h"
#include "toolkit/Action.h"
#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/ToolBar.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The pointers start null and are filled by the reader when a component of the same name is made,
// so a null pointer after a read means nothing was bound. The two vectors record the sender of
// each call, which shows which handler ran, for whom and in what order.
class TTestForm : public TForm {
    PUBLISHED_CLASS()
public:
    using TForm::TForm;
    TButton* Button1 = nullptr;
    TToolBar* Bar = nullptr;
    TToolButton* Tool = nullptr;
    std::vector<TObject*> clicks, others;
    void Clicked(TObject* sender) { clicks.push_back(sender); }
    void OtherClick(TObject* sender) { others.push_back(sender); }
};

// The strings are the names a definition is matched against. Tool2 in the first test has no entry
// here, so it is created without being bound and has to be looked up by name.
constexpr FieldInfo testFields[] = {
    Field<&TTestForm::Button1>("Button1"),
    Field<&TTestForm::Bar>("Bar"),
    Field<&TTestForm::Tool>("Tool"),
};
// An OnClick value in a definition is looked up among these names. A handler missing from this
// table is reported as unknown even if the class has such a method.
constexpr MethodInfo testMethods[] = {
    Handler<&TTestForm::Clicked>("Clicked"),
    Handler<&TTestForm::OtherClick>("OtherClick"),
};
constinit const TClassInfo TTestForm::classInfo{"TTestForm", &TForm::classInfo, nullptr,
                                                {},          testFields,        testMethods};

// The program reads the binary form, checked whole first; a parsed tree reads the same way.
enum class From { Binary, Tree };

// "test.form" names the source for the parser, while "TEST" becomes the prefix of the reader's
// messages. Bad syntax throws def::FormatError from the first line, before the form is touched.
void Read(TForm& form, const std::string& text, From from = From::Binary) {
    const def::ObjectNode tree = def::ParseText(text, "test.form");
    if (from == From::Tree)
        ReadComponent(form, tree, "TEST");
    else
        ReadComponent(form, def::WriteBinary(tree), "TEST");
}

TEST(Reader, BuildsTheTreeAndBindsByName) {
    TTestForm form(nullptr);
    Read(form, R"(object TestForm1: TTestForm
  Left = 10
  Caption = 'Hello'
  Font.Height = -13
  Font.Style = [fsBold]
  Color = clWindow
  object Button1: TButton
    Left = 5
    Caption = 'Press'
    TabOrder = 1
    OnClick = clicked
  end
  object Bar: TToolBar
    TabOrder = 0
    object Tool: TToolButton
      Left = 0
      Top = 2
      OnClick = Clicked
    end
    object Tool2: TToolButton
    end
  end
end
)");
    EXPECT_EQ(form.Name(), "TestForm1");
    EXPECT_EQ(form.Left(), 10);
    EXPECT_EQ(form.Caption(), "Hello");
    EXPECT_EQ(form.Font().Height(), -13);
    EXPECT_TRUE(form.Font().Style().Contains(TFontStyle::fsBold));
    EXPECT_EQ(form.Color(), clWindow);
    ASSERT_NE(form.Button1, nullptr);
    ASSERT_NE(form.Bar, nullptr);
    ASSERT_NE(form.Tool, nullptr);
    EXPECT_EQ(form.Button1->Caption(), "Press");
    EXPECT_EQ(form.Button1->Parent(), &form);
    EXPECT_EQ(form.Tool->Parent(), form.Bar);
    EXPECT_EQ(form.Tool->Owner(), &form); // the form owns everything in its definition
    // Button1 is read first and its stored 1 is clamped to 0, the only place there is. Bar then
    // arrives with 0 and pushes Button1 to 1.
    EXPECT_EQ(form.TabList(), (std::vector<TWinControl*>{form.Bar, form.Button1}));

    // The bar spans the form and lays its buttons out side by side below its top edge.
    EXPECT_EQ(form.Bar->Width(), form.ClientWidth());
    auto* tool2 = static_cast<TControl*>(form.FindComponent("Tool2"));
    EXPECT_EQ(form.Tool->Left(), 0);
    // The definition stores Top = 2, but the bar's own layout decides where its buttons stand.
    EXPECT_EQ(form.Tool->Top(), TToolBar::EdgeHeight);
    // Tool starts at 0 and is 23 wide, so the next button starts at 23.
    EXPECT_EQ(tool2->Left(), 23);
    EXPECT_EQ(tool2->Width(), 23);
    EXPECT_EQ(tool2->Height(), 22);

    // Button1's definition says "clicked" and Tool's says "Clicked". Both reach the same method,
    // so handler names are matched without regard to case.
    form.Button1->Click();
    form.Tool->Click();
    EXPECT_EQ(form.clicks, (std::vector<TObject*>{form.Button1, form.Tool}));

    // A handler reassigned after the definition bound it is the one that runs.
    form.Tool->OnClick = Bind<&TTestForm::OtherClick>(&form);
    form.Tool->Click();
    // Still two entries: the new handler replaced the old one and was not added to it.
    EXPECT_EQ(form.clicks.size(), 2u);
    EXPECT_EQ(form.others, (std::vector<TObject*>{form.Tool}));
}

struct ErrorCase {
    const char* body; // inside "object TestForm1: TTestForm ... end"
    // Null accepts either exception type with any text; otherwise the whole message must match.
    const char* message;
};

// A message gives the prefix, then the component with the property path, then the reason. Bodies
// that start with a component are read after a good Bar holding Tool, which is what the last case
// relies on: it finds that Bar by name and then tries to put it inside itself. The out-of-range
// integer, 4294967296, is 2 to the power 32, too large for 32 bits even unsigned.
const ErrorCase errorCases[] = {
    {"object X: TNope\nend", "TEST: X: unknown class TNope"},
    {"object Button1: TButton\n Nope = 1\nend", "TEST: Button1.Nope: no property Nope in TButton"},
    // The same name in the same place of a sibling of another class is looked up again.
    {"object B: TButton\n Default = True\nend\nobject C: TToolBar\n Default = True\nend",
     "TEST: C.Default: no property Default in TToolBar"},
    {"Font.Nope = 1", "TEST: TestForm1.Font.Nope: no property Nope in TFont"},
    {"Caption.Size = 1", "TEST: TestForm1.Caption.Size: no object property Caption in TTestForm"},
    {"Font = 1", "TEST: TestForm1.Font: Font is an object; set its properties one by one"},
    {"object Button1: TButton\n OnClick = Foo\nend",
     "TEST: Button1.OnClick: no handler \"Foo\" in TTestForm"},
    {"object Button1: TButton\n OnClick = 'Clicked'\nend",
     "TEST: Button1.OnClick: expected the name of a handler, found a string"},
    {"object Button1: TButton\n Left = 'x'\nend",
     "TEST: Button1.Left: expected an integer, found a string"},
    {"object Button1: TButton\n Left = 4294967296\nend",
     "TEST: Button1.Left: 4294967296 is out of range"},
    {"Color = clNope",
     "TEST: TestForm1.Color: expected a colour such as clBtnFace, found the identifier clNope"},
    {"Font.Style = [fsBold, fsNope]", "TEST: TestForm1.Font.Style: expected a font style such as "
                                      "fsBold, found the identifier fsNope"},
    {"object Button1: TToolBar\nend",
     "TEST: Button1: field Button1 of TTestForm is a TButton, not a TToolBar"},
    {"object B: TButton\nend\nobject b: TButton\nend",
     "TEST: b: a component named b already exists in TestForm1"},
    {"object 9: TButton\nend", nullptr}, // a syntax error, or an invalid name: either way refused
    {"object A: TBasicAction\n object B: TButton\n end\nend",
     "TEST: B: A (TBasicAction) cannot hold controls"},
    {"inherited Gone: TButton\nend", "TEST: Gone: no inherited component of that name"},
    {"inherited Bar: TToolBar\n inherited Bar: TToolBar\n end\nend",
     "TEST: Bar: a control cannot be its own parent"},
};

class ReaderErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ReaderErrors, NameWhereAndWhatAndLeaveNothingBehind) {
    const ErrorCase& c = GetParam();
    // Properties come before the components in a definition; the good part comes first so
    // that the error has something to undo.
    std::string body = c.body;
    // Decides where the body goes: a property body directly after the form's header, a component
    // body after Bar. A new case must therefore start with "object" or "inherited" if it describes
    // a component.
    bool isComponent = body.starts_with("object") || body.starts_with("inherited");
    std::string text = "object TestForm1: TTestForm\n" + (isComponent ? "" : body + "\n") +
                       "object Bar: TToolBar\nobject Tool: TToolButton\nend\nend\n" +
                       (isComponent ? body + "\n" : "") + "end\n";
    for (From from : {From::Binary, From::Tree}) {
        SCOPED_TRACE(from == From::Binary ? "from the binary form" : "from a parsed tree");
        TTestForm form(nullptr);
        try {
            Read(form, text, from);
            // FAIL returns from the test, so the checks below run only after an exception was
            // caught.
            FAIL() << "no error for " << c.body;
        } catch (const EReadError& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        } catch (const def::FormatError&) {
            // A syntax error is accepted only for a case without a message. With a message it
            // would mean that the body never reached the reader it is meant to test.
            EXPECT_EQ(c.message, nullptr) << "syntax error for " << c.body;
        }
        // Components made before the error must be gone again, and the published pointers back to
        // null, or they would point at deleted objects. Loading has to be over as well, although
        // the read never finished.
        EXPECT_EQ(form.ComponentCount(), 0);
        EXPECT_EQ(form.Bar, nullptr) << c.body;
        EXPECT_EQ(form.Tool, nullptr);
        EXPECT_TRUE(form.Controls().empty());
        EXPECT_FALSE(form.Loading());
    }
}

INSTANTIATE_TEST_SUITE_P(Definition, ReaderErrors, testing::ValuesIn(errorCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Sizes whose sum passes the range of int are laid out at the clamped end, never wrapped round.
TEST(Reader, LayoutOfHugeSizesIsClamped) {
    // With wrapping 32-bit arithmetic, two widths of 2147483647 would add up to -2 and put the
    // third button left of the first.
    constexpr int most = std::numeric_limits<int>::max();
    struct Case {
        const char* body; // inside "object TestForm1: TTestForm ... end"
        const char* last; // the component laid out past the others
        int left, top;
    };
    // In the first case the row may not wrap, so T3's left edge is the sum of two huge widths,
    // clamped. In the second, T3 is on the third row, two heights of 20 below the edge. In the
    // third, the bars are stacked and B3's top is the clamped sum of the two heights above it.
    const Case cases[] = {
        {"object B: TToolBar\n ButtonWidth = 2147483647\n Wrapable = False\n"
         " object T1: TToolButton\n end\n object T2: TToolButton\n end\n"
         " object T3: TToolButton\n end\nend",
         "T3", most, TToolBar::EdgeHeight},
        // Each button is too wide for the row after another one, so each starts a new row.
        {"object B: TToolBar\n ButtonWidth = 2147483647\n ButtonHeight = 20\n"
         " object T1: TToolButton\n end\n object T2: TToolButton\n end\n"
         " object T3: TToolButton\n end\nend",
         "T3", 0, TToolBar::EdgeHeight + 2 * 20},
        {"object B1: TToolBar\n Height = 2147483647\nend\n"
         "object B2: TToolBar\n Height = 2147483647\nend\n"
         "object B3: TToolBar\n Height = 2147483647\nend",
         "B3", 0, most},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        TTestForm form(nullptr);
        Read(form, std::string("object TestForm1: TTestForm\n") + c.body + "\nend\n");
        auto* last = static_cast<TControl*>(form.FindComponent(c.last));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->Left(), c.left);
        EXPECT_EQ(last->Top(), c.top);
    }
}

// A malformed binary definition is refused before anything is made or set: not even the form's
// own properties, which come first in the data, are touched.
TEST(Reader, MalformedBinaryChangesNothing) {
    const std::vector<std::uint8_t> whole = def::WriteBinary(def::ParseText(
        "object TestForm1: TTestForm\n  Caption = 'Changed'\n  object Button1: TButton\n"
        "    Caption = 'Press'\n  end\nend\n",
        "test.form"));
    // One byte less drops the zero that ends the root's list of children. Nine less drops the
    // three closing zeros, the five letters of "Press" and their length byte, so the data ends
    // right after the string's tag.
    for (std::size_t cut : {whole.size() - 1, whole.size() - 9}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::vector<std::uint8_t> part(whole.begin(),
                                             whole.begin() + static_cast<std::ptrdiff_t>(cut));
        TTestForm form(nullptr);
        const std::string before = form.Caption();
        try {
            ReadComponent(form, part, "TEST");
            FAIL() << "no error";
        } catch (const EReadError& e) {
            // The message carries an offset in the data and no component path straight after the
            // prefix, which shows that the check of the bytes refused it.
            EXPECT_TRUE(std::string_view(e.what()).starts_with("TEST: offset ")) << e.what();
            EXPECT_NE(std::string_view(e.what()).find("runs past the end of the data"),
                      std::string_view::npos)
                << e.what();
        }
        EXPECT_EQ(form.Caption(), before);
        EXPECT_EQ(form.Name(), "");
        EXPECT_EQ(form.ComponentCount(), 0);
        EXPECT_EQ(form.Button1, nullptr);
        EXPECT_FALSE(form.Loading());
    }
}

TEST(Reader, RootMustBeTheFormsOwnClass) {
    TTestForm form(nullptr);
    try {
        // The class name in the definition is compared with the class of the form passed in.
        Read(form, "object Other: TOther\nend\n");
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "TEST: Other: the definition is of class TOther, not TTestForm");
    }
}

TEST(Reader, MissingResourceIsNamed) {
    TTestForm form(nullptr);
    try {
        // No resource name is passed: it is derived from the form's class, in upper case.
        ReadComponentResource(form);
        FAIL();
    } catch (const EResNotFound& e) {
        EXPECT_STREQ(e.what(), "resource TTESTFORM not found");
    }
}

TEST(Reader, SecondFormOfAClassGetsAUniqueName) {
    // The shared owner is what makes the names clash, since they must be unique among its
    // components. It also owns both forms, so the test does not delete them.
    TComponent owner(nullptr);
    auto* a = new TTestForm(&owner);
    auto* b = new TTestForm(&owner);
    Read(*a, "object TestForm1: TTestForm\nend\n");
    Read(*b, "object TestForm1: TTestForm\nend\n");
    EXPECT_EQ(a->Name(), "TestForm1");
    EXPECT_EQ(b->Name(), "TestForm1_1");
}

} // namespace
