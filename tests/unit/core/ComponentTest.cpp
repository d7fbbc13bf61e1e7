/*
 * Checks what an owner does for the components it holds: it frees them, keeps their names unique,
 * finds them by name, and keeps its published fields pointing at them. Small helper classes make
 * this visible, one by logging destruction and one by offering a published field. The longest test
 * mixes frees, renames and cleared names over one owner and then compares lookups with its own
 * lists of live and retired names.
 */
#include "toolkit/Component.h"
#include "toolkit/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Logs its name when its destructor starts, before what it owns is freed.
struct Probe : TComponent {
    Probe(TComponent* owner, std::vector<std::string>* log) : TComponent(owner), log(log) {}
    ~Probe() override {
        if (log) log->push_back(Name());
    }
    std::vector<std::string>* log;
};

// A class with a published field: an owned component named First is stored in it by way of the
// field table below.
struct Holder : TComponent {
    PUBLISHED_CLASS()
public:
    using TComponent::TComponent;
    TComponent* First = nullptr;
};

constexpr FieldInfo holderFields[] = {Field<&Holder::First>("First")};
constinit const TClassInfo Holder::classInfo{
    "Holder", &TComponent::classInfo, nullptr, {}, holderFields};

TEST(Component, OwnerFreesWhatItOwnsNewestFirst) {
    std::vector<std::string> log;
    auto* owner = new Probe(nullptr, &log);
    owner->SetName("owner");
    auto* a = new Probe(owner, &log);
    a->SetName("a");
    auto* b = new Probe(owner, &log);
    b->SetName("b");
    new Probe(a, &log); // owned by a: goes with it
    // The unnamed probe belongs to a, so the owner counts a and b alone.
    ASSERT_EQ(owner->ComponentCount(), 2);
    delete owner;
    // The owner logs first, then its newest component b, then a. The empty string comes last,
    // because a logs its own name before it frees the unnamed probe.
    EXPECT_EQ(log, (std::vector<std::string>{"owner", "b", "a", ""}));
}

TEST(Component, ComponentFreedEarlyLeavesItsOwner) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    delete a;
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components()[0], b);
}

TEST(Component, NamesAreUniquePerOwnerCaseInsensitively) {
    TComponent owner(nullptr), other(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("Button1");
    auto* b = new TComponent(&owner);
    EXPECT_THROW(b->SetName("BUTTON1"), EComponentError);
    // A refused name leaves the old one in place, here the empty one.
    EXPECT_EQ(b->Name(), "");
    b->SetName(""); // many may be unnamed
    new TComponent(&owner);
    (new TComponent(&other))->SetName("Button1"); // another owner, another namespace
    EXPECT_EQ(owner.FindComponent("button1"), a);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    EXPECT_EQ(owner.FindComponent("Button2"), nullptr);
    a->SetName("button1"); // renaming itself is not a clash
    EXPECT_EQ(a->Name(), "button1");
}

// Many names, renamed and freed in no particular order: each is found until it goes, under any
// case, and nothing is found in its place afterwards.
TEST(Component, NamesStayFoundAsComponentsComeAndGo) {
    TComponent owner(nullptr);
    std::vector<TComponent*> alive;
    for (int i = 0; i < 500; ++i) {
        auto* c = new TComponent(&owner);
        c->SetName("C" + std::to_string(i));
        alive.push_back(c);
    }
    std::vector<std::string> gone;
    // Frees C0, C3 and so on up to C498, 167 of the 500. Slots are set to null rather than erased,
    // so the indices hold during the loop.
    for (std::size_t i = 0; i < alive.size(); i += 3) {
        gone.push_back(alive[i]->Name());
        delete alive[i];
        alive[i] = nullptr;
    }
    std::erase(alive, nullptr);
    for (std::size_t i = 1; i < alive.size(); i += 7) {
        gone.push_back(alive[i]->Name());
        alive[i]->SetName("R" + std::to_string(i));
    }
    // Index 57 is met by the pass above and by this one, so both its first name and R57 end up in
    // gone.
    for (std::size_t i = 2; i < alive.size(); i += 11) {
        gone.push_back(alive[i]->Name());
        alive[i]->SetName(""); // no longer found by any name
    }
    for (TComponent* c : alive) {
        if (c->Name().empty()) continue;
        std::string lower = c->Name();
        lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
        EXPECT_EQ(owner.FindComponent(lower), c) << c->Name();
    }
    for (const std::string& name : gone)
        EXPECT_EQ(owner.FindComponent(name), nullptr) << name;

    // Index 0 lies outside both passes, so this is still C1. It is copied because
    // DestroyComponents frees the component that holds it.
    std::string last = alive.front()->Name();
    ASSERT_FALSE(last.empty());
    owner.DestroyComponents();
    EXPECT_EQ(owner.FindComponent(last), nullptr);
    auto* again = new TComponent(&owner);
    again->SetName(last); // free again
    EXPECT_EQ(owner.FindComponent(last), again);
}

TEST(Component, NameMustBeAnIdentifier) {
    TComponent c(nullptr);
    for (const char* bad : {"1abc", "a b", "a.b", "ä"}) {
        try {
            c.SetName(bad);
            // Reached when SetName accepts the name without throwing.
            ADD_FAILURE() << bad;
        } catch (const EComponentError& e) {
            EXPECT_STREQ(e.what(),
                         ("\"" + std::string(bad) + "\" is not a valid component name").c_str());
        }
    }
}

TEST(Component, OwnersFieldFollowsTheComponentsLife) {
    Holder holder(nullptr);
    auto* c = new TComponent(&holder);
    c->SetName("first"); // field names match case-insensitively
    EXPECT_EQ(holder.First, c);
    c->SetName("Other");
    EXPECT_EQ(holder.First, nullptr);
    c->SetName("First");
    // Freed while the field still points at it, so the destructor has to clear the field.
    delete c;
    EXPECT_EQ(holder.First, nullptr); // never a dangling reference
}

} // namespace
