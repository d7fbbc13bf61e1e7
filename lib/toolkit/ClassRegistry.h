// The classes a window definition may name, found by name (case-insensitive).
#pragma once

#include <string_view>

struct TClassInfo;

// Makes a class creatable by name. The library's own controls are registered already.
void RegisterComponentClass(const TClassInfo& info);
const TClassInfo* FindComponentClass(std::string_view name);
