/*
 * Exercises the tables that describe classes at run time: finding a property by name along the
 * class chain, setting or reaching it on an object, and the name table itself. Property lookups go
 * from a class to its ancestors, and what they return is then used on live objects. The name table
 * is tested directly, with names chosen to be nearly equal.
 */
#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/NameTable.h"
#include "toolkit/ToolBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Metadata, LookupWalksUpTheClassChain) {
    const TClassInfo& button = TButton::classInfo;
    EXPECT_EQ(button.FindProperty("Default")->kind, PropertyInfo::Kind::Value);
    EXPECT_NE(button.FindProperty("TABORDER"), nullptr);                        // TWinControl
    EXPECT_EQ(button.FindProperty("onclick")->kind, PropertyInfo::Kind::Event); // TControl
    EXPECT_NE(button.FindProperty("Name"), nullptr);                            // TComponent
    EXPECT_EQ(button.FindProperty("Font"), nullptr); // only forms have one
    EXPECT_EQ(TForm::classInfo.FindProperty("Font")->kind, PropertyInfo::Kind::Object);
    EXPECT_TRUE(TToolButton::classInfo.InheritsFrom(TControl::classInfo));
    EXPECT_FALSE(TToolButton::classInfo.InheritsFrom(TWinControl::classInfo));
}

TEST(Metadata, SettersConvertAndCheckValues) {
    TButton button(nullptr);
    def::Value v;
    v.kind = def::ValueKind::Int16;
    v.integer = 300;
    TButton::classInfo.FindProperty("Left")->set(button, v);
    EXPECT_EQ(button.Left(), 300);

    // The same Value is reused and its integer is still 300, so the refusal must come from the
    // kind.
    v.kind = def::ValueKind::String;
    v.text = "x";
    try {
        TButton::classInfo.FindProperty("Left")->set(button, v);
        FAIL();
    } catch (const EPropertyValue& e) {
        EXPECT_STREQ(e.what(), "expected an integer, found a string");
    }
}

TEST(Metadata, SubObjectPropertyReachesTheFont) {
    TForm form(nullptr);
    const PropertyInfo* font = TForm::classInfo.FindProperty("Font");
    TPersistent* object = font->object(form);
    // The address is compared, so the property has to yield the form's own font and not a copy.
    EXPECT_EQ(object, &form.Font());
    EXPECT_EQ(object->ClassName(), "TFont");
}

// The metadata tables: every name found in any case, through many growths, and nothing else,
// however close; the first entry of a name stays unless replaced.
TEST(Metadata, NameTableFindsEachNameInAnyCaseAndNothingElse) {
    struct Named {
        std::string_view name;
    };
    NameTable<const Named> table;
    EXPECT_EQ(table.Find("Left"), nullptr);

    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.push_back("Name" + std::to_string(i));
    // "@" and "`" differ just in the 0x20 bit, as do "_" and 0x7F. A table that folded case by
    // masking that bit would confuse them.
    names.push_back("A@");
    names.push_back("_");
    // Sized in advance because the table is given pointers to the elements, which must not move.
    // The names are views into the strings above, so that vector must not change either.
    std::vector<Named> values(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        values[i] = {names[i]};
        table.Insert(&values[i]);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(table.Find(names[i]), &values[i]) << names[i];
        EXPECT_EQ(table.Find(names::ToUpper(names[i])), &values[i]) << names[i];
    }
    // Bytes that differ in their 0x20 bit but are not a letter's two cases are other names.
    for (const char* other : {"A`", "a`", "\x7F", "Name200", "Name", "Name1 ", ""})
        EXPECT_EQ(table.Find(other), nullptr) << other;

    const Named first{"Caption"}, second{"CAPTION"};
    NameTable<const Named> shadowed;
    shadowed.Insert(&first);
    shadowed.Insert(&second);
    EXPECT_EQ(shadowed.Find("caption"), &first);
    // The second argument asks for replacement; without it, the insert above left the first entry
    // in place.
    shadowed.Insert(&second, true);
    EXPECT_EQ(shadowed.Find("Caption"), &second);
}

} // namespace
