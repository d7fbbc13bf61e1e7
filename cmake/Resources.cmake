# relaytap_add_resources(TARGET
#     [DEFINITIONS unit.form ...]   compiled by formc, named after their root class ("TFORM1")
#     [ICON file.ico]               carried as "MAINICON"
#     [DESCRIPTION text])           on Windows, the file's description (default: TARGET)
# Generates one source per resource and adds it to TARGET, so the data is linked in for sure.
# On Windows they go into a resource script instead: RCDATA resources and the icon group
# "MAINICON", which the system's own resource functions find; and the program gets its manifest
# and version information (relaytap_add_windows_manifest).
function(relaytap_add_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 RES "" "ICON;DESCRIPTION" "DEFINITIONS")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  file(MAKE_DIRECTORY ${dir})
  if(WIN32)
    relaytap_add_windows_resources(${target} ${dir} "${RES_DEFINITIONS}" "${RES_ICON}")
    if(NOT RES_DESCRIPTION)
      set(RES_DESCRIPTION ${target})
    endif()
    relaytap_add_windows_manifest(${target} "${RES_DESCRIPTION}")
    return()
  endif()
  foreach(form IN LISTS RES_DEFINITIONS)
    get_filename_component(stem ${form} NAME_WE)
    get_filename_component(form ${form} ABSOLUTE)
    set(bin ${dir}/${stem}.bin)
    set(src ${dir}/${stem}_definition.cpp)
    add_custom_command(OUTPUT ${bin}
      COMMAND formc compile ${form} ${bin}
      DEPENDS formc ${form}
      COMMENT "Compiling window definition ${stem}.form"
      VERBATIM)
    add_custom_command(OUTPUT ${src}
      COMMAND resembed definition ${src} ${bin}
      DEPENDS resembed ${bin}
      VERBATIM)
    target_sources(${target} PRIVATE ${src})
  endforeach()
  if(RES_ICON)
    get_filename_component(icon ${RES_ICON} ABSOLUTE)
    set(src ${dir}/MAINICON.cpp)
    add_custom_command(OUTPUT ${src}
      COMMAND resembed raw MAINICON ${src} ${icon}
      DEPENDS resembed ${icon}
      VERBATIM)
    target_sources(${target} PRIVATE ${src})
  endif()
  target_link_libraries(${target} PRIVATE relaytap_toolkit)
endfunction()

function(relaytap_add_windows_resources target dir definitions icon)
  set(bins)
  foreach(form IN LISTS definitions)
    get_filename_component(stem ${form} NAME_WE)
    get_filename_component(form ${form} ABSOLUTE)
    set(bin ${dir}/${stem}.bin)
    add_custom_command(OUTPUT ${bin}
      COMMAND $<TARGET_FILE:formc> compile ${form} ${bin}
      DEPENDS $<TARGET_FILE:formc> ${form}
      COMMENT "Compiling window definition ${stem}.form"
      VERBATIM)
    list(APPEND bins ${bin})
  endforeach()
  set(iconArgs)
  if(icon)
    get_filename_component(icon ${icon} ABSOLUTE)
    set(iconArgs icon MAINICON ${icon})
  endif()
  set(rc ${dir}/resources.rc)
  add_custom_command(OUTPUT ${rc}
    COMMAND $<TARGET_FILE:resembed> rc ${rc} ${iconArgs} ${bins}
    DEPENDS $<TARGET_FILE:resembed> ${bins} ${icon}
    VERBATIM)
  # windres reads the files the script names; a changed file must rebuild the resources.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${bins};${icon}")
  target_sources(${target} PRIVATE ${rc})
  target_link_libraries(${target} PRIVATE relaytap_toolkit)
endfunction()

# relaytap_add_windows_manifest(TARGET DESCRIPTION): the program's manifest (per-monitor
# resolution awareness, the common controls of the visual style, the supported systems, no
# elevation) and its version information, from the project's version, as a second resource
# script beside the one with the data.
set(RELAYTAP_WINDOWS_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/windows)
function(relaytap_add_windows_manifest target description)
  set(RC_NAME ${target})
  set(RC_DESCRIPTION "${description}")
  # Four numbers, as Windows has versions: 0.1 is 0.1.0.0.
  set(parts)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND parts 0)
    else()
      list(APPEND parts ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN parts "," RC_VERSION_COMMAS)
  list(JOIN parts "." RC_VERSION_DOTS)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(RC_MANIFEST ${dir}/${target}.manifest)
  configure_file(${RELAYTAP_WINDOWS_TEMPLATES}/program.manifest.in ${RC_MANIFEST} @ONLY)
  configure_file(${RELAYTAP_WINDOWS_TEMPLATES}/program.rc.in ${dir}/program.rc @ONLY)
  set_source_files_properties(${dir}/program.rc PROPERTIES OBJECT_DEPENDS ${RC_MANIFEST})
  target_sources(${target} PRIVATE ${dir}/program.rc)
endfunction()
