#include "toolkit/ClassInfo.h"

#include "toolkit/NameTable.h"

#include <memory>
#include <unordered_map>

namespace {

template <class Info> using Table = NameTable<const Info>;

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
            table.Insert(&info);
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
        // The classes of the fields that are published under their names, nearest first.
        for (const TClassInfo* c = &cls; c; c = c->parent)
            for (const FieldInfo& field : c->fields)
                if (entry->fields.Find(field.name) == &field)
                    entry->fieldClasses.Insert(field.type);
    }
    lastTables = entry.get();
    return *entry;
}

} // namespace

const PropertyInfo* TClassInfo::FindProperty(std::string_view name) const {
    return TablesOf(*this).properties.Find(name);
}

const FieldInfo* TClassInfo::FindField(std::string_view name) const {
    return TablesOf(*this).fields.Find(name);
}

const MethodInfo* TClassInfo::FindMethod(std::string_view name) const {
    return TablesOf(*this).methods.Find(name);
}

const TClassInfo* TClassInfo::FindFieldClass(std::string_view name) const {
    return TablesOf(*this).fieldClasses.Find(name);
}

bool TClassInfo::InheritsFrom(const TClassInfo& ancestor) const {
    for (const TClassInfo* cls = this; cls; cls = cls->parent)
        if (cls == &ancestor) return true;
    return false;
}
