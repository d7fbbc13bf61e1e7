#include "toolkit/ClassInfo.h"

#include "toolkit/Names.h"

namespace {

template <class Info>
const Info* FindIn(const TClassInfo* cls, std::span<const Info> TClassInfo::*list,
                   std::string_view name) {
    for (; cls; cls = cls->parent)
        for (const Info& info : cls->*list)
            if (names::Equal(info.name, name)) return &info;
    return nullptr;
}

} // namespace

const PropertyInfo* TClassInfo::FindProperty(std::string_view name) const {
    return FindIn(this, &TClassInfo::properties, name);
}

const FieldInfo* TClassInfo::FindField(std::string_view name) const {
    return FindIn(this, &TClassInfo::fields, name);
}

const MethodInfo* TClassInfo::FindMethod(std::string_view name) const {
    return FindIn(this, &TClassInfo::methods, name);
}

bool TClassInfo::InheritsFrom(const TClassInfo& ancestor) const {
    for (const TClassInfo* cls = this; cls; cls = cls->parent)
        if (cls == &ancestor) return true;
    return false;
}
