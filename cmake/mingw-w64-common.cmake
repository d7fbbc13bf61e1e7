# The part of the mingw-w64 toolchains that is the same for every target: the compilers named
# after RELAYTAP_MINGW_PREFIX, its sysroot, and the flags. Included by mingw-w64-<arch>.cmake.
find_program(CMAKE_C_COMPILER NAMES ${RELAYTAP_MINGW_PREFIX}-gcc-posix ${RELAYTAP_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${RELAYTAP_MINGW_PREFIX}-g++-posix ${RELAYTAP_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${RELAYTAP_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${RELAYTAP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -O2: GCC 12 at -O3 warns falsely (-Wrestrict) inside std::string, which -Werror turns fatal.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for Release builds")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
