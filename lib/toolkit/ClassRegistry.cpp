#include "toolkit/ClassRegistry.h"

#include "toolkit/Action.h"
#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/NameTable.h"
#include "toolkit/ToolBar.h"

namespace {

using Registry = NameTable<const TClassInfo>;

Registry& Classes() {
    static Registry registry = [] {
        Registry r;
        for (const TClassInfo* info :
             {&TBasicAction::classInfo, &TButton::classInfo, &TLabel::classInfo,
              &TToolBar::classInfo, &TToolButton::classInfo})
            r.Insert(info);
        return r;
    }();
    return registry;
}

} // namespace

void RegisterComponentClass(const TClassInfo& info) {
    // A class of the same name is replaced; names live as long as their (static) class.
    Classes().Insert(&info, true);
}

const TClassInfo* FindComponentClass(std::string_view name) {
    return Classes().Find(name);
}
