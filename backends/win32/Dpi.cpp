// The library's headers go before the system's, whose macros clash with their names.
#include "toolkit/Control.h"

#include "win32/Dpi.h"

namespace win32::dpi {

namespace {

constexpr int kDefault = 96;

// A function of a system library, or null where this Windows lacks it. The libraries named
// here are loaded in every process that uses windows, so asking them is cheap.
template <class F> F Lookup(const wchar_t* library, const char* name) {
    HMODULE module = GetModuleHandleW(library);
    if (!module) module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
        // The cast from FARPROC is how run-time linking is done; the types come from the headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    return reinterpret_cast<F>(GetProcAddress(module, name));
#pragma GCC diagnostic pop
}

struct Functions {
    decltype(&::GetDpiForSystem) getDpiForSystem =
        Lookup<decltype(&::GetDpiForSystem)>(L"user32.dll", "GetDpiForSystem");
    decltype(&::GetDpiForWindow) getDpiForWindow =
        Lookup<decltype(&::GetDpiForWindow)>(L"user32.dll", "GetDpiForWindow");
    decltype(&::AdjustWindowRectExForDpi) adjustWindowRectExForDpi =
        Lookup<decltype(&::AdjustWindowRectExForDpi)>(L"user32.dll", "AdjustWindowRectExForDpi");
    // shcore.dll (Windows 8.1): GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y).
    using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    GetDpiForMonitor getDpiForMonitor = Lookup<GetDpiForMonitor>(L"shcore.dll", "GetDpiForMonitor");
};

const Functions& Api() {
    static const Functions functions;
    return functions;
}

int Valid(long long dpi) {
    return dpi > 0 && dpi < 10000 ? static_cast<int>(dpi) : 0;
}

} // namespace

int System() {
    if (Api().getDpiForSystem)
        if (int dpi = Valid(Api().getDpiForSystem())) return dpi;
    HDC screen = GetDC(nullptr);
    int dpi = screen ? Valid(GetDeviceCaps(screen, LOGPIXELSY)) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi ? dpi : kDefault;
}

int ForMonitor(HMONITOR monitor) {
    UINT x = 0, y = 0;
    constexpr int kEffectiveDpi = 0; // MDT_EFFECTIVE_DPI
    if (monitor && Api().getDpiForMonitor &&
        SUCCEEDED(Api().getDpiForMonitor(monitor, kEffectiveDpi, &x, &y)))
        if (int dpi = Valid(y)) return dpi;
    return System();
}

int ForWindow(HWND window) {
    if (window && Api().getDpiForWindow)
        if (int dpi = Valid(Api().getDpiForWindow(window))) return dpi;
    return ForMonitor(window ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST) : nullptr);
}

int ForRect(const RECT& rect) {
    return ForMonitor(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST));
}

int Primary() {
    return ForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

RECT Frame(DWORD style, DWORD exStyle, int dpi) {
    RECT r{0, 0, 0, 0};
    if (Api().adjustWindowRectExForDpi &&
        Api().adjustWindowRectExForDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        return {-r.left, -r.top, r.right, r.bottom};
    // Older systems draw every frame at the system's resolution; another resolution is that
    // frame in proportion.
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    int system = System();
    auto scale = [&](LONG v) {
        return static_cast<LONG>(MulDiv(static_cast<int>(v), dpi, system));
    };
    return {scale(-r.left), scale(-r.top), scale(r.right), scale(r.bottom)};
}

} // namespace win32::dpi
