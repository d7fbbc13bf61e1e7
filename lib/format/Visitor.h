// A window definition told piece by piece, in stored order, with no tree built: reading a large
// definition straight into objects then costs no memory per component beyond the objects. The
// binary reader tells what it reads as it checks it; a parsed tree can be told the same way, so
// one consumer serves both forms.
#pragma once

#include "format/Definition.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace def {

// A component record's own part, before its properties.
struct ComponentHeader {
    std::uint8_t flags = 0;
    std::optional<std::int64_t> position;
    std::string_view className;
    std::string_view name;
    std::size_t offset = 0;
};

// Told, for each component depth first: BeginComponent, its properties, its children, then
// EndComponent. Names are views into what is being told (the binary data or the tree) and stay
// valid until the telling returns; a value may live only for its call.
class Visitor {
public:
    virtual void BeginComponent(const ComponentHeader& component) = 0;
    virtual void Property(std::string_view name, const Value& value, std::size_t offset) = 0;
    virtual void EndComponent() = 0;

protected:
    ~Visitor() = default;
};

// Checks the binary form and tells `visitor` what it holds as it goes, so a FormatError may come
// after part of it was told. Where nothing may be acted on unless the whole is sound, check the
// data first with CheckBinary: it copies nothing out of the data, and its allocations do not grow
// with the number of components.
void VisitBinary(const std::uint8_t* data, std::size_t size, const std::string& source,
                 Visitor& visitor);
void CheckBinary(const std::uint8_t* data, std::size_t size, const std::string& source);

// Tells a tree, as VisitBinary would tell its binary form.
void Visit(const ObjectNode& root, Visitor& visitor);

} // namespace def
