// Tab order: where each windowed control stands among its siblings, as definitions, code and
// the controls' lives change it.
#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/Reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TOrderForm : public TForm {
    PUBLISHED_CLASS()
public:
    using TForm::TForm;
};

constinit const TClassInfo TOrderForm::classInfo{"TOrderForm", &TForm::classInfo};

// The names in tab order, after checking that each control's TabOrder is its place.
std::string TabNames(const TWinControl& parent) {
    std::string names;
    auto list = parent.TabList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->TabOrder(), static_cast<int>(i)) << list[i]->Name();
        names += list[i]->Name();
    }
    return names;
}

struct StoredOrder {
    const char* body; // the buttons, one "Name[=TabOrder]" per word
    const char* expected;
};

// Each stored TabOrder moves its control to that place among the ones read so far (clamped),
// shifting the others: a later value wins over an earlier one.
constexpr StoredOrder storedOrders[] = {
    {"A=0 B=1 C=2", "ABC"},           {"A=2 B=1 C=0", "CAB"},      {"A B C", "ABC"},
    {"A=1 B=0 C=0 D=2", "CBDA"},      {"A=5 B=5 C=0", "CAB"},      {"A B=0 C=-3 D=1", "CDBA"},
    {"A=3 B=2 C=1 D=0 E=2", "DAECB"}, {"A=0 B=0 C=0 D=0", "DCBA"}, {"A B C=1 D E=0 F=3", "EACFBD"},
};

class StoredTabOrder : public testing::TestWithParam<StoredOrder> {};

TEST_P(StoredTabOrder, IsInsertedInReadingOrder) {
    std::string text = "object F: TOrderForm\n";
    std::string words = GetParam().body;
    for (std::size_t at = 0; at < words.size();) {
        std::size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        std::string word = words.substr(at, end - at);
        std::size_t eq = word.find('=');
        text += "  object " + word.substr(0, eq) + ": TButton\n";
        if (eq != std::string::npos) text += "    TabOrder = " + word.substr(eq + 1) + "\n";
        text += "  end\n";
        at = end + 1;
    }
    text += "end\n";
    TOrderForm form(nullptr);
    ReadComponent(form, def::ParseText(text, "order.form"), "TORDERFORM");
    EXPECT_EQ(TabNames(form), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Definition, StoredTabOrder, testing::ValuesIn(storedOrders));

TButton* Make(TWinControl& parent, const char* name) {
    auto* b = new TButton(&parent);
    b->SetName(name);
    b->SetParent(&parent);
    return b;
}

TEST(TabOrder, ControlsLeavingCloseTheGap) {
    TOrderForm form(nullptr);
    TButton* a = Make(form, "A");
    Make(form, "B");
    TButton* c = Make(form, "C");
    TButton* d = Make(form, "D");
    delete a;
    EXPECT_EQ(TabNames(form), "BCD");
    delete c;
    EXPECT_EQ(TabNames(form), "BD");
    d->SetParent(nullptr);
    EXPECT_EQ(TabNames(form), "B");
    EXPECT_EQ(d->TabOrder(), 1); // keeps what it had: a new parent places it there
    Make(form, "E");
    EXPECT_EQ(TabNames(form), "BE");
    delete d;
}

TEST(TabOrder, SetInCodeMovesTheControl) {
    TOrderForm form(nullptr);
    TButton* a = Make(form, "A");
    Make(form, "B");
    TButton* c = Make(form, "C");
    c->SetTabOrder(0);
    EXPECT_EQ(TabNames(form), "CAB");
    c->SetTabOrder(99);
    EXPECT_EQ(TabNames(form), "ABC");
    a->SetTabOrder(1);
    EXPECT_EQ(TabNames(form), "BAC");

    // Set before the control has a parent: the place it takes when it gets one.
    auto* d = new TButton(&form);
    d->SetName("D");
    d->SetTabOrder(1);
    EXPECT_EQ(d->TabOrder(), 1);
    d->SetParent(&form);
    EXPECT_EQ(TabNames(form), "BDAC");
    delete a;
    EXPECT_EQ(TabNames(form), "BDC");
}

} // namespace
