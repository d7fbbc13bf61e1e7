// The X resources a desktop publishes on the root window (RESOURCE_MANAGER), changed as a user or
// a session script changes them: with xrdb.
#pragma once

#include <string>

namespace xharness {

// Merges `lines` ("Xft.dpi: 144\n") into the resources of `display` with `xrdb -merge`, taken
// verbatim (no preprocessor). Returns once xrdb has ended, so the change is on the server; throws
// with what xrdb said when it fails.
void MergeResources(const std::string& display, const std::string& lines);

// The resources of `display` as xrdb wrote them: RESOURCE_MANAGER on the root window.
std::string Resources(const std::string& display);

} // namespace xharness
