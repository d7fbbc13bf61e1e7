#include "toolkit/Resources.h"

#include "toolkit/Names.h"

#include <algorithm>
#include <vector>

#ifdef _WIN32
#include "toolkit/WindowsApi.h"
#endif

namespace {

struct Entry {
    const char* name;
    ResourceData data;
};

std::vector<Entry>& Table() {
    static std::vector<Entry> table;
    return table;
}

#ifdef _WIN32
// On Windows the build links the data in as RCDATA resources of the program's own module.
std::optional<ResourceData> ModuleResource(std::string_view name) {
    if (!names::IsIdentifier(name)) return std::nullopt;
    std::wstring wide(name.begin(), name.end()); // identifiers are ASCII
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, wide.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info) return std::nullopt;
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return std::nullopt;
    return ResourceData(static_cast<const std::uint8_t*>(data), SizeofResource(module, info));
}
#endif

} // namespace

std::optional<ResourceData> FindResourceData(std::string_view name) {
    for (const Entry& e : Table())
        if (names::Equal(e.name, name)) return e.data;
#ifdef _WIN32
    return ModuleResource(name);
#else
    return std::nullopt;
#endif
}

ResourceRegistration::ResourceRegistration(const char* name, const std::uint8_t* data,
                                           std::size_t size)
    : name_(name) {
    Table().push_back({name, ResourceData(data, size)});
}

ResourceRegistration::~ResourceRegistration() {
    std::erase_if(Table(), [this](const Entry& e) { return e.name == name_; });
}
