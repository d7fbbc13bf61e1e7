// X errors on the harness's own connections: windows come and go under our feet (a box closing
// while we look at it), so errors there are expected and ignored; anyone else's go to the handler
// that was there.
#pragma once

namespace xharness {

// Errors on `display` (an Xlib Display*, a watcher's own connection) are expected and ignored
// until ForgetErrorsOn; those on other connections still go to the handler that was there.
void ExpectErrorsOn(void* display);
void ForgetErrorsOn(void* display);

// A program in this process may have put its own handler in since: puts ours in front again.
// Called before each look at the server.
void EnsureErrorHandler();

} // namespace xharness
