# Cross-compiles for Windows with Debian's mingw-w64 (i686, the "posix" thread model for
# std::thread and friends). Use with -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(RELAYTAP_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
