// Display resolution on Win32. The per-monitor functions came with Windows 8.1 and 10; they are
// looked up at run time, so that the program still starts on Windows 7, where the one
// resolution of the whole system stands in for every monitor's.
#pragma once

#include "win32/WindowsApi.h"

namespace win32::dpi {

// The resolution the whole system was started with.
int System();
// The resolution of the monitor that shows the window.
int ForWindow(HWND window);
// The resolution of a monitor (the effective one, with the user's scaling).
int ForMonitor(HMONITOR monitor);
// The resolution of the monitor that holds most of a rectangle of the screen, or the nearest.
int ForRect(const RECT& rect);
// The primary monitor's resolution.
int Primary();

// How far the frame of a window of these styles reaches beyond its client area, at `dpi`.
RECT Frame(DWORD style, DWORD exStyle, int dpi);

} // namespace win32::dpi
