// The Win32 headers, for the library's Windows-only code. The system's MulDiv is renamed on the
// way in: the library has its own (Control.h), with the same rounding but C++ linkage.
#pragma once

#ifndef _WIN32
#error "WindowsApi.h is for Windows builds only"
#endif

#define MulDiv SystemMulDiv
#include <windows.h>
// commctrl.h needs windows.h's types first.
#include <commctrl.h>
#undef MulDiv
