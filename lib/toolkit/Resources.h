// Data carried inside the program under a name: window definitions ("TFORM1"), the icon
// ("MAINICON"). The build embeds them; registration happens before main runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

using ResourceData = std::span<const std::uint8_t>;

// The resource of that name (case-insensitive), or nothing. (Named apart from the Win32 API.)
std::optional<ResourceData> FindResourceData(std::string_view name);

// Made by the build's generated source, one per resource; the data must outlive the program.
struct ResourceRegistration {
    ResourceRegistration(const char* name, const std::uint8_t* data, std::size_t size);
    ~ResourceRegistration();

private:
    const char* name_;
};
