// How the harness fails: an exception that says it was the harness, and what went wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace xharness {

[[noreturn]] inline void Fail(const std::string& message) {
    throw std::runtime_error("xharness: " + message);
}

} // namespace xharness
