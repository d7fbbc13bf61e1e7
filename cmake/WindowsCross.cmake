# From a Linux build: cross-builds the Windows program with mingw-w64, 64-bit and 32-bit, each as a
# build of this same tree of its own (windows/x86_64, windows/i686 under this build directory),
# and tests both under Wine. The 32-bit one is what ships.
option(RELAYTAP_WINDOWS "Also build the Windows programs (mingw-w64) and test them under Wine" OFF)
if(NOT RELAYTAP_WINDOWS)
  return()
endif()

include(ExternalProject)
set(RELAYTAP_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
foreach(arch x86_64 i686)
  ExternalProject_Add(relaytap_windows_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${RELAYTAP_WINDOWS_DIR}/${arch}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-${arch}.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DRELAYTAP_HOST_TOOLS=$<TARGET_FILE_DIR:formc>
      -DRELAYTAP_WERROR=${RELAYTAP_WERROR}
      -DBUILD_TESTING=${BUILD_TESTING}
    # The machine has two cores; the host build runs beside this one.
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 2
    BUILD_ALWAYS ON
    # What the installer package is made of: named, so that it is made again when it changes.
    BUILD_BYPRODUCTS ${RELAYTAP_WINDOWS_DIR}/${arch}/app/relaytap.exe
    INSTALL_COMMAND ""
    DEPENDS formc resembed
    USES_TERMINAL_BUILD ON)
endforeach()

if(BUILD_TESTING)
  # Both programs under Wine, with the helpers each build makes for its tests.
  add_subdirectory(tests/wine)
endif()

# The Windows Installer packages, and their test under Wine.
include(WindowsInstaller)
