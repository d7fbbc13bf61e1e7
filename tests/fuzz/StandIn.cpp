#include "StandIn.h"

#include "Check.h"

#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/Reader.h"
#include "toolkit/ToolBar.h"

#include <string>
#include <vector>

namespace {

// The fields and handlers of the program's own forms, so that their definitions read through.
class TFuzzForm : public TForm {
    PUBLISHED_CLASS()
public:
    using TForm::TForm;
    TButton* showform2 = nullptr;
    TButton* relaytap = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* ToolButton1 = nullptr;
    TToolButton* ToolButton2 = nullptr;
    void showform2Click(TObject*) {}
    void ToolButton1Click(TObject*) {}
    void relaytapClick(TObject*) {}

    bool FieldsClear() const {
        return !showform2 && !relaytap && !ToolBar1 && !ToolButton1 && !ToolButton2;
    }
};

constexpr FieldInfo fields[] = {
    Field<&TFuzzForm::showform2>("showform2"),     Field<&TFuzzForm::relaytap>("relaytap"),
    Field<&TFuzzForm::ToolBar1>("ToolBar1"),       Field<&TFuzzForm::ToolButton1>("ToolButton1"),
    Field<&TFuzzForm::ToolButton2>("ToolButton2"),
};
constexpr MethodInfo methods[] = {
    Handler<&TFuzzForm::showform2Click>("showform2Click"),
    Handler<&TFuzzForm::ToolButton1Click>("ToolButton1Click"),
    Handler<&TFuzzForm::relaytapClick>("relaytapClick"),
};

} // namespace

constinit const TClassInfo TFuzzForm::classInfo{"TFuzzForm", &TForm::classInfo, nullptr, {}, fields,
                                                methods};

namespace {

using fuzz::Require;

// Reads into a fresh stand-in form; the reader's error, or nothing when it read.
template <class Read> std::string ReadInto(Read read) {
    TFuzzForm form(nullptr);
    try {
        read(form);
    } catch (const EReadError& e) {
        Require(form.ComponentCount() == 0 && form.Controls().empty() && form.FieldsClear(),
                "a failed read leaves nothing behind");
        Require(!form.Loading(), "a failed read leaves the form out of loading");
        return e.what();
    }
    Require(!form.Loading(), "a read form is out of loading");
    return {};
}

} // namespace

namespace fuzz {

void ReadIntoStandIn(def::ObjectNode tree) {
    tree.className = TFuzzForm::classInfo.name;
    const std::string fromTree =
        ReadInto([&](TFuzzForm& form) { ReadComponent(form, tree, "FUZZ"); });
    // The program reads the binary form, told piece by piece with no tree: it must end alike.
    std::vector<std::uint8_t> binary;
    try {
        binary = def::WriteBinary(tree);
    } catch (const def::FormatError&) {
        return; // the targets require writable trees themselves
    }
    const std::string fromBinary =
        ReadInto([&](TFuzzForm& form) { ReadComponent(form, binary, "FUZZ"); });
    Require(fromBinary == fromTree, "a tree and its binary form read alike",
            "\"" + fromTree + "\" against \"" + fromBinary + "\"");
}

} // namespace fuzz
