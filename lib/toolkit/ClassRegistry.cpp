#include "toolkit/ClassRegistry.h"

#include "toolkit/Action.h"
#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/Names.h"
#include "toolkit/ToolBar.h"

#include <vector>

namespace {

std::vector<const TClassInfo*>& Registry() {
    static std::vector<const TClassInfo*> registry{
        &TBasicAction::classInfo, &TButton::classInfo,     &TLabel::classInfo,
        &TToolBar::classInfo,     &TToolButton::classInfo,
    };
    return registry;
}

} // namespace

void RegisterComponentClass(const TClassInfo& info) {
    auto& registry = Registry();
    for (const TClassInfo*& known : registry)
        if (names::Equal(known->name, info.name)) {
            known = &info;
            return;
        }
    registry.push_back(&info);
}

const TClassInfo* FindComponentClass(std::string_view name) {
    for (const TClassInfo* info : Registry())
        if (names::Equal(info->name, name)) return info;
    return nullptr;
}
