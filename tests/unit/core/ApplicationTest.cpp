#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Resources.h"

#include <gtest/gtest.h>

#include <exception>

namespace {

TEST(Application, TitleComesFromTheProgramFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"relaytap", "relaytap"},
        {"RELAYTAP.EXE", "Relaytap"},
        {"/usr/local/bin/ReLayTap", "Relaytap"},
        {"/opt/x.y/my.prog.v2.exe", "my"}, // everything from the first full stop goes
        {"aBC", "abc"},                    // the first character is left as it is
        {".hidden", ""},
        {"", ""},
    };
    for (auto [path, title] : cases)
        EXPECT_EQ(TitleFromFileName(path), title) << path;
}

// A binary pays nothing for the library until it uses the application: no object, no terminate
// handler of the library's. (ctest runs each test in a process of its own.)
TEST(Application, NothingIsMadeBeforeFirstUse) {
    if (Application) GTEST_SKIP() << "another test in this process used the application";
    std::terminate_handler before = std::get_terminate();
    EXPECT_FALSE(Application);
    EXPECT_EQ(std::get_terminate(), before);
    Application->Title();
    EXPECT_TRUE(Application);
    EXPECT_NE(std::get_terminate(), before) << "the program's failures end in one line";
}

TEST(Application, DefaultTitleIsThisProgramsName) {
    EXPECT_EQ(Application->Title(), "component_tests");
}

// With no desktop to show a box on, the message is an error line: under the program's name
// whatever the title says, and whether or not the application has been made yet.
TEST(Application, AMessageWithNoDesktopIsAnErrorLine) {
    auto said = [](const std::string& text) {
        testing::internal::CaptureStderr();
        ShowMessage(text);
        return testing::internal::GetCapturedStderr();
    };
    if (!Application) {
        EXPECT_EQ(said("early"), "component_tests: early\n");
    }
    const std::string title = Application->Title();
    Application->SetTitle("Another Title");
    EXPECT_EQ(said("form1"), "component_tests: form1\n");
    Application->SetTitle(title);
}

int hookRuns = 0;

TEST(Application, InitializeRunsTheInstalledHook) {
    Application->Initialize(); // none installed: nothing happens
    InitProc = [] { ++hookRuns; };
    Application->Initialize();
    InitProc = nullptr;
    EXPECT_EQ(hookRuns, 1);
}

// A form class with no definition of its own: reading it fails after construction.
class TNoDefinition : public TForm {
    PUBLISHED_CLASS()
public:
    using TForm::TForm;
};
constinit const TClassInfo TNoDefinition::classInfo{"TNoDefinition", &TForm::classInfo};

TNoDefinition* failing = nullptr;

// Records what the global reference held while the constructor ran.
class TWatched : public TForm {
    PUBLISHED_CLASS()
public:
    explicit TWatched(TComponent* owner);
};
constinit const TClassInfo TWatched::classInfo{"TWatched", &TForm::classInfo};
TWatched* watched = nullptr;
TForm* watchedDuringConstruction = nullptr;
TWatched::TWatched(TComponent* owner) : TForm(owner) {
    watchedDuringConstruction = watched;
}

// Constructors that throw leave no trace either.
class TThrows : public TForm {
    PUBLISHED_CLASS()
public:
    explicit TThrows(TComponent* owner) : TForm(owner) { throw Exception("no resources left"); }
};
constinit const TClassInfo TThrows::classInfo{"TThrows", &TForm::classInfo};
TThrows* throwing = nullptr;

TEST(Application, CreateFormFailuresResetTheReference) {
    int before = Application->ComponentCount();
    EXPECT_THROW(Application->CreateForm(failing), EResNotFound);
    EXPECT_EQ(failing, nullptr);
    EXPECT_THROW(Application->CreateForm(throwing), Exception);
    EXPECT_EQ(throwing, nullptr);
    EXPECT_EQ(Application->ComponentCount(), before);
    EXPECT_EQ(Application->MainForm(), nullptr); // a failed form never becomes the main form
}

TEST(Application, ReferenceIsSetBeforeConstructionRuns) {
    // TWatched has no definition, so CreateForm fails after construction; the constructor
    // still saw the reference pointing at the object being built.
    EXPECT_THROW(Application->CreateForm(watched), EResNotFound);
    EXPECT_NE(watchedDuringConstruction, nullptr);
    EXPECT_EQ(watched, nullptr);
}

class TSmall : public TForm {
    PUBLISHED_CLASS()
public:
    using TForm::TForm;
};
constinit const TClassInfo TSmall::classInfo{"TSmall", &TForm::classInfo};

TEST(Application, FirstCreatedFormIsTheMainForm) {
    const std::vector<std::uint8_t> definition =
        def::WriteBinary(def::ParseText("object Small: TSmall\n  Caption = 'S'\nend\n", "small"));
    ResourceRegistration resource("TSMALL", definition.data(), definition.size());
    TSmall* first = nullptr;
    TSmall* second = nullptr;
    Application->CreateForm(first);
    Application->CreateForm(second);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Application->MainForm(), first);
    EXPECT_EQ(first->Owner(), Application.Existing());
    EXPECT_EQ(first->Name(), "Small");
    EXPECT_EQ(second->Name(), "Small_1");
    EXPECT_EQ(second->Caption(), "S");
    delete second;
    delete first;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

} // namespace
