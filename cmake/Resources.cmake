# relaytap_add_resources(TARGET
#     [DEFINITIONS unit.form ...]   compiled by formc, named after their root class ("TFORM1")
#     [ICON file.ico])              carried as "MAINICON"
# Generates one source per resource and adds it to TARGET, so the data is linked in for sure.
# On Windows they go into a resource script instead: RCDATA resources and the icon group
# "MAINICON", which the system's own resource functions find.
function(relaytap_add_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 RES "" "ICON" "DEFINITIONS")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  file(MAKE_DIRECTORY ${dir})
  if(WIN32)
    relaytap_add_windows_resources(${target} ${dir} "${RES_DEFINITIONS}" "${RES_ICON}")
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
