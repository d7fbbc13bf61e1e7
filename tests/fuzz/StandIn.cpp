#include "StandIn.h"

#include "Check.h"

#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/Reader.h"
#include "toolkit/ToolBar.h"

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

namespace fuzz {

void ReadIntoStandIn(def::ObjectNode tree) {
    tree.className = TFuzzForm::classInfo.name;
    TFuzzForm form(nullptr);
    try {
        ReadComponent(form, tree, "FUZZ");
    } catch (const EReadError&) {
        Require(form.ComponentCount() == 0 && form.Controls().empty() && form.FieldsClear(),
                "a failed read leaves nothing behind");
        Require(!form.Loading(), "a failed read leaves the form out of loading");
        return;
    }
    Require(!form.Loading(), "a read form is out of loading");
}

} // namespace fuzz
