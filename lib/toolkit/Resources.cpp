#include "toolkit/Resources.h"

#include "toolkit/Desktop.h"
#include "toolkit/Names.h"

#include <algorithm>
#include <vector>

namespace {

struct Entry {
    const char* name;
    ResourceData data;
};

std::vector<Entry>& Table() {
    static std::vector<Entry> table;
    return table;
}

} // namespace

std::optional<ResourceData> FindResourceData(std::string_view name) {
    for (const Entry& e : Table())
        if (names::Equal(e.name, name)) return e.data;
    // Where a desktop's system links resources into the program file itself.
    if (auto moduleResource = RegisteredBinding().moduleResource) return moduleResource(name);
    return std::nullopt;
}

ResourceRegistration::ResourceRegistration(const char* name, const std::uint8_t* data,
                                           std::size_t size)
    : name_(name) {
    Table().push_back({name, ResourceData(data, size)});
}

ResourceRegistration::~ResourceRegistration() {
    std::erase_if(Table(), [this](const Entry& e) { return e.name == name_; });
}
