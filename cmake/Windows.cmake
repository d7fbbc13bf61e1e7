# The build for Windows (included by the top level when WIN32): the component library, the Win32
# desktop and the program, plus the launcher the Wine tests start it with. No FLTK, no GoogleTest.
enable_language(RC)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
if(MINGW)
  # Static runtime: the program is one file, with no DLLs to ship.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
# Windowed programs: no console window opens with them.
set(CMAKE_WIN32_EXECUTABLE ON)

add_subdirectory(lib/format)
add_subdirectory(lib/toolkit)
add_subdirectory(backends/win32)
if(CMAKE_CROSSCOMPILING)
  # formc and resembed run on the build machine: take them from a native build of this tree.
  set(RELAYTAP_HOST_TOOLS "" CACHE PATH "Directory with formc and resembed built for this machine")
  foreach(tool formc resembed)
    find_program(RELAYTAP_HOST_${tool} ${tool} PATHS ${RELAYTAP_HOST_TOOLS} NO_DEFAULT_PATH
                 NO_CMAKE_FIND_ROOT_PATH)
    if(NOT RELAYTAP_HOST_${tool})
      message(FATAL_ERROR "no ${tool} in RELAYTAP_HOST_TOOLS (\"${RELAYTAP_HOST_TOOLS}\"): build "
                          "this tree for this machine first and pass its tools/ directory")
    endif()
    add_executable(${tool} IMPORTED)
    set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${RELAYTAP_HOST_${tool}})
  endforeach()
else()
  add_subdirectory(tools)
endif()
add_subdirectory(app)
if(BUILD_TESTING)
  add_subdirectory(tests/wine)
endif()
