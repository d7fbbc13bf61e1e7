// Data carried inside the program under a name: window definitions ("TFORM1"), the icon
// ("MAINICON"). The build embeds them as constant data that the linker gathers in one place, so
// nothing runs to register them, before main or after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

using ResourceData = std::span<const std::uint8_t>;

// The resource of that name (case-insensitive), or nothing. (Named apart from the Win32 API.)
std::optional<ResourceData> FindResourceData(std::string_view name);

// One resource the build embedded. The generated source puts a pointer to it in the section
// RELAYTAP_RESOURCE_SECTION, where FindResourceData finds it (a C identifier: the linker then
// marks the section's start and end).
struct EmbeddedResource {
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
};
#define RELAYTAP_RESOURCE_SECTION "relaytap_resources"

// A resource added while the program runs (tests make their own); the data must outlive it.
struct ResourceRegistration {
    ResourceRegistration(const char* name, const std::uint8_t* data, std::size_t size);
    ~ResourceRegistration();

private:
    const char* name_;
};
