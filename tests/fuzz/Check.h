// What the fuzz targets assert. A broken property aborts, so libFuzzer keeps the input as a
// finding and the message says which property it broke.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void Require(bool ok, const char* property, const std::string& detail = {}) {
    if (ok) return;
    std::fprintf(stderr, "broken: %s%s%s\n", property, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

} // namespace fuzz
