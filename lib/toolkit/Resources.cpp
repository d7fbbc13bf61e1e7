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

#if defined(__ELF__)
// Set by the linker around the section when any object has put something in it; weak, so a
// program that embeds nothing still links.
extern "C" {
[[gnu::weak]] extern const EmbeddedResource* const __start_relaytap_resources[];
[[gnu::weak]] extern const EmbeddedResource* const __stop_relaytap_resources[];
}
#endif

namespace {

std::span<const EmbeddedResource* const> Embedded() {
#if defined(__ELF__)
    if (__start_relaytap_resources && __stop_relaytap_resources)
        return {__start_relaytap_resources, __stop_relaytap_resources};
#endif
    return {};
}

} // namespace

std::optional<ResourceData> FindResourceData(std::string_view name) {
    for (const EmbeddedResource* r : Embedded())
        if (names::Equal(r->name, name)) return ResourceData(r->data, r->size);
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
