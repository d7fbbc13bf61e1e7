// What the fuzz targets assert. A broken property aborts, so libFuzzer keeps the input as a
// finding and the message says which property it broke.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace fuzz {

inline void Require(bool ok, const char* property, const std::string& detail = {}) {
    if (ok) return;
    std::fprintf(stderr, "broken: %s%s%s\n", property, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

// The library's own terminate handler ends the process with _exit, which libFuzzer cannot tell
// from a clean stop and which saves no input. An exception that escapes a target is a finding:
// abort instead. Call from LLVMFuzzerInitialize, which runs after the library's set-up.
inline void AbortOnUncaught() {
    std::set_terminate([] {
        std::string what = "not a std::exception";
        try {
            if (std::exception_ptr error = std::current_exception()) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        std::fprintf(stderr, "broken: no exception escapes: %s\n", what.c_str());
        std::abort();
    });
}

} // namespace fuzz
