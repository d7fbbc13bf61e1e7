#include "toolkit/ClassRegistry.h"

#include "toolkit/Action.h"
#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/Names.h"
#include "toolkit/ToolBar.h"

#include <unordered_map>

namespace {

using Registry =
    std::unordered_map<std::string_view, const TClassInfo*, names::NameHash, names::NameEqual>;

Registry& Classes() {
    static Registry registry{
        {TBasicAction::classInfo.name, &TBasicAction::classInfo},
        {TButton::classInfo.name, &TButton::classInfo},
        {TLabel::classInfo.name, &TLabel::classInfo},
        {TToolBar::classInfo.name, &TToolBar::classInfo},
        {TToolButton::classInfo.name, &TToolButton::classInfo},
    };
    return registry;
}

} // namespace

void RegisterComponentClass(const TClassInfo& info) {
    // A class of the same name is replaced; names live as long as their (static) class.
    Classes().insert_or_assign(info.name, &info);
}

const TClassInfo* FindComponentClass(std::string_view name) {
    const Registry& registry = Classes();
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second;
}
