// The program's two window definitions, compiled by the build exactly as the program carries
// them, checked byte for byte and read into stand-ins with the forms' published fields.
#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/Resources.h"
#include "toolkit/ToolBar.h"

#include <gtest/gtest.h>

namespace {

// Writes the expected stream in the format's own terms, smallest integer tags included.
class Stream {
public:
    // The four signature characters go in raw, without the length byte that sstr puts before other
    // text, so even an otherwise empty stream holds four bytes.
    Stream() { raw("TPF0"); }
    // An object opens with its class and name and no tag. Its properties follow, then its
    // children, and each of the two lists needs its own end().
    Stream& object(const std::string& cls, const std::string& name) { return sstr(cls).sstr(name); }
    // A zero byte reads as a name of length zero, which no real property or child has, so it can
    // close either list.
    Stream& end() { return byte(0); }
    Stream& integer(const std::string& name, int v) {
        sstr(name);
        // Tag 2 carries one signed byte: -11 becomes 02 F5, and 81 becomes 02 51.
        if (v >= -128 && v <= 127) return byte(2).byte(std::uint8_t(v));
        // Tag 3 carries two bytes, low one first: 696 is 0x02B8 and becomes 03 B8 02. There is no
        // wider form here, so values must lie within -32768 to 32767 or their upper bits are lost.
        return byte(3).byte(std::uint8_t(v)).byte(std::uint8_t(v >> 8));
    }
    Stream& string(const std::string& name, const std::string& v) {
        return sstr(name).byte(6).sstr(v);
    }
    Stream& ident(const std::string& name, const std::string& v) {
        return sstr(name).byte(7).sstr(v);
    }
    // The zero after the tag is the empty name that ends the set's elements, here with none before
    // it.
    Stream& emptySet(const std::string& name) { return sstr(name).byte(11).byte(0); }
    // The tag is the whole value; no data byte follows it.
    Stream& falseValue(const std::string& name) { return sstr(name).byte(8); }
    std::vector<std::uint8_t> bytes;

private:
    Stream& byte(std::uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    Stream& raw(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The length takes a single byte, so text must not exceed 255 characters.
    Stream& sstr(const std::string& s) { return byte(std::uint8_t(s.size())).raw(s); }
};

// Both forms share everything but class, name, position and caption. The closing end() ends only
// the form's properties: the caller goes on with the children and must close that list itself.
Stream FormHeader(const std::string& cls, const std::string& name, int left, int top,
                  const std::string& caption) {
    Stream s;
    s.object(cls, name)
        .integer("Left", left)
        .integer("Top", top)
        .integer("Width", 696)
        .integer("Height", 480)
        .string("Caption", caption)
        .ident("Color", "clBtnFace")
        .ident("Font.Charset", "DEFAULT_CHARSET")
        .ident("Font.Color", "clWindowText")
        .integer("Font.Height", -11)
        .string("Font.Name", "MS Sans Serif")
        .emptySet("Font.Style")
        .falseValue("OldCreateOrder")
        .integer("PixelsPerInch", 96)
        .integer("TextHeight", 13)
        .end();
    return s;
}

std::vector<std::uint8_t> Resource(const char* name) {
    auto data = FindResourceData(name);
    // A missing resource gives an empty vector, which can't equal an expected stream, so the test
    // fails on the comparison instead of reading through an empty result.
    if (!data) return {};
    return {data->begin(), data->end()};
}

TEST(AppDefinitions, MainFormCompilesToItsExactBytes) {
    Stream s = FormHeader("TForm1", "Form1", 236, 156, "Form1");
    // Calls must follow the order of the compiled properties, since the bytes are compared as one
    // sequence. The button has no children, so its two end() calls come together.
    s.object("TButton", "showform2")
        .integer("Left", 81)
        .integer("Top", 54)
        .integer("Width", 75)
        .integer("Height", 25)
        .string("Caption", "showform2")
        .integer("TabOrder", 0)
        .ident("OnClick", "showform2Click")
        .end()
        .end();
    // Only the properties are closed here. The child list stays open so that the two tool buttons
    // land inside the bar and not beside it.
    s.object("TToolBar", "ToolBar1")
        .integer("Left", 0)
        .integer("Top", 0)
        .integer("Width", 688)
        .integer("Height", 29)
        .string("Caption", "ToolBar1")
        .integer("TabOrder", 1)
        .end();
    s.object("TToolButton", "ToolButton1")
        .integer("Left", 0)
        .integer("Top", 2)
        .string("Caption", "ToolButton2")
        .integer("ImageIndex", 0)
        .ident("OnClick", "ToolButton1Click")
        .end()
        .end();
    s.object("TToolButton", "ToolButton2")
        .integer("Left", 23)
        .integer("Top", 2)
        .string("Caption", "ToolButton2")
        .integer("ImageIndex", 1)
        .end()
        .end();
    s.end().end(); // the bar's children, the form's children
    EXPECT_EQ(Resource("TFORM1"), s.bytes);
}

TEST(AppDefinitions, SecondFormCompilesToItsExactBytes) {
    Stream s = FormHeader("TForm2", "Form2", 294, 254, "Form2");
    s.object("TButton", "relaytap")
        .integer("Left", 113)
        .integer("Top", 76)
        .integer("Width", 75)
        .integer("Height", 25)
        .string("Caption", "relaytap")
        .integer("TabOrder", 0)
        .ident("OnClick", "relaytapClick")
        .end()
        .end();
    // The button has closed both its lists, so one end() is left, for the form's children.
    s.end();
    EXPECT_EQ(Resource("TFORM2"), s.bytes);
}

// Stand-ins with the published fields and handlers of the program's forms.
class TForm1 : public TForm {
    PUBLISHED_CLASS()
public:
    using TForm::TForm;
    // These start null, so a non-null pointer after loading shows that the reader filled it.
    TButton* showform2 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* ToolButton1 = nullptr;
    TToolButton* ToolButton2 = nullptr;
    std::vector<std::string> calls;
    void showform2Click(TObject*) { calls.push_back("showform2Click"); }
    void ToolButton1Click(TObject*) { calls.push_back("ToolButton1Click"); }
};
// Each string must equal an object's name in the definition, not its caption: both tool buttons
// are captioned "ToolButton2", and only their names tell them apart.
constexpr FieldInfo form1Fields[] = {
    Field<&TForm1::showform2>("showform2"),
    Field<&TForm1::ToolBar1>("ToolBar1"),
    Field<&TForm1::ToolButton1>("ToolButton1"),
    Field<&TForm1::ToolButton2>("ToolButton2"),
};
// These strings are what the definition's OnClick identifiers are matched against. ToolButton2
// names no handler there, so it has no entry.
constexpr MethodInfo form1Methods[] = {
    Handler<&TForm1::showform2Click>("showform2Click"),
    Handler<&TForm1::ToolButton1Click>("ToolButton1Click"),
};
// Defined after the class because the tables take pointers to its members. constinit makes the
// compiler reject any initialisation left to run time, so the description is ready before other
// static objects are built.
constinit const TClassInfo TForm1::classInfo{"TForm1", &TForm::classInfo, nullptr,
                                             {},       form1Fields,       form1Methods};

class TForm2 : public TForm {
    PUBLISHED_CLASS()
public:
    using TForm::TForm;
    TButton* relaytap = nullptr;
    int relays = 0;
    void relaytapClick(TObject*) { ++relays; }
};
constexpr FieldInfo form2Fields[] = {Field<&TForm2::relaytap>("relaytap")};
constexpr MethodInfo form2Methods[] = {Handler<&TForm2::relaytapClick>("relaytapClick")};
constinit const TClassInfo TForm2::classInfo{"TForm2", &TForm::classInfo, nullptr,
                                             {},       form2Fields,       form2Methods};

TEST(AppDefinitions, MainFormReadsIntoItsClass) {
    std::unique_ptr<TForm1> form(TForm::Create<TForm1>(nullptr));
    EXPECT_EQ(form->Name(), "Form1");
    EXPECT_EQ(form->Caption(), "Form1");
    EXPECT_EQ(std::tuple(form->Left(), form->Top(), form->Width(), form->Height()),
              std::tuple(236, 156, 696, 480));
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_EQ(form->Font().Name(), "MS Sans Serif");
    EXPECT_EQ(form->Font().Height(), -11);
    EXPECT_TRUE(form->Font().Style().Empty());
    EXPECT_FALSE(form->Visible()); // forms are created hidden
    // An assertion, not an expectation: the lines below dereference all four pointers, so the test
    // must stop here if one is null.
    ASSERT_TRUE(form->showform2 && form->ToolBar1 && form->ToolButton1 && form->ToolButton2);
    EXPECT_EQ(form->ToolButton1->Parent(), form->ToolBar1);
    EXPECT_EQ(form->ToolButton2->Parent(), form->ToolBar1);
    EXPECT_EQ(form->ToolButton1->Caption(), "ToolButton2"); // as designed, never shown
    EXPECT_EQ(form->ToolButton1->ImageIndex(), 0);
    EXPECT_EQ(form->ToolButton2->ImageIndex(), 1);
    // Tab order 0 and 1 put the button before the bar. The tool buttons don't appear in the form's
    // list.
    EXPECT_EQ(form->TabList(), (std::vector<TWinControl*>{form->showform2, form->ToolBar1}));
    EXPECT_EQ(form->ToolButton2->Left(), 23);

    form->showform2->Click();
    form->ToolButton1->Click();
    form->ToolButton2->Click(); // bound to nothing
    // Comparing the whole list checks that each click reached its own handler, once and in order,
    // and that the third click added nothing.
    EXPECT_EQ(form->calls, (std::vector<std::string>{"showform2Click", "ToolButton1Click"}));
}

TEST(AppDefinitions, SecondFormReadsIntoItsClass) {
    std::unique_ptr<TForm2> form(TForm::Create<TForm2>(nullptr));
    EXPECT_EQ(std::tuple(form->Left(), form->Top(), form->Width(), form->Height()),
              std::tuple(294, 254, 696, 480));
    EXPECT_EQ(form->Caption(), "Form2");
    ASSERT_NE(form->relaytap, nullptr);
    EXPECT_EQ(form->relaytap->Caption(), "relaytap");
    EXPECT_EQ(std::tuple(form->relaytap->Left(), form->relaytap->Top()), std::tuple(113, 76));
    form->relaytap->Click();
    // The count starts at zero, so one shows that the click arrived through the handler named in
    // the definition, and only once.
    EXPECT_EQ(form->relays, 1);
}

} // namespace
