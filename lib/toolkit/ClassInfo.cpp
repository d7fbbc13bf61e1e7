#include "toolkit/ClassInfo.h"

#include "toolkit/Names.h"

#include <memory>
#include <unordered_map>

namespace {

template <class Info>
using Table = std::unordered_map<std::string_view, const Info*, names::NameHash, names::NameEqual>;

// Everything a class publishes, its ancestors' included, hashed by name; the nearest class's
// entry wins. Built once per class on its first lookup; objects pay nothing for it.
struct ClassTables {
    Table<PropertyInfo> properties;
    Table<FieldInfo> fields;
    Table<MethodInfo> methods;
    Table<TClassInfo> fieldClasses;
};

template <class Info>
void Collect(Table<Info>& table, const TClassInfo& cls, std::span<const Info> TClassInfo::*list) {
    for (const TClassInfo* c = &cls; c; c = c->parent)
        for (const Info& info : c->*list)
            table.try_emplace(info.name, &info);
}

// The user-interface thread reads definitions; nothing else looks names up.
const ClassTables& TablesOf(const TClassInfo& cls) {
    static std::unordered_map<const TClassInfo*, std::unique_ptr<ClassTables>> tables;
    // A definition sets several properties of one class in a row.
    static const TClassInfo* lastClass = nullptr;
    static const ClassTables* lastTables = nullptr;
    if (&cls == lastClass) return *lastTables;
    std::unique_ptr<ClassTables>& entry = tables[&cls];
    lastClass = &cls;
    if (!entry) {
        entry = std::make_unique<ClassTables>();
        Collect(entry->properties, cls, &TClassInfo::properties);
        Collect(entry->fields, cls, &TClassInfo::fields);
        Collect(entry->methods, cls, &TClassInfo::methods);
        for (const auto& [name, field] : entry->fields)
            entry->fieldClasses.try_emplace(field->type->name, field->type);
    }
    lastTables = entry.get();
    return *entry;
}

template <class Info> const Info* Find(const Table<Info>& table, std::string_view name) {
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

} // namespace

const PropertyInfo* TClassInfo::FindProperty(std::string_view name) const {
    return Find(TablesOf(*this).properties, name);
}

const FieldInfo* TClassInfo::FindField(std::string_view name) const {
    return Find(TablesOf(*this).fields, name);
}

const MethodInfo* TClassInfo::FindMethod(std::string_view name) const {
    return Find(TablesOf(*this).methods, name);
}

const TClassInfo* TClassInfo::FindFieldClass(std::string_view name) const {
    return Find(TablesOf(*this).fieldClasses, name);
}

bool TClassInfo::InheritsFrom(const TClassInfo& ancestor) const {
    for (const TClassInfo* cls = this; cls; cls = cls->parent)
        if (cls == &ancestor) return true;
    return false;
}
