# The Windows Installer packages (MSI), one per architecture, made with wixl (Debian's package
# wixl) from packaging/windows/relaytap.wxs, beside each cross build:
# windows/x86_64/relaytap-VERSION-x64.msi and windows/i686/relaytap-VERSION-x86.msi.
#
# wixl reads a subset of WiX 3; what the source does differently from WiX 3 because of it:
# - no Package/@Platform: the architecture is wixl's -a (x64, x86);
# - a Shortcut inside a File is always advertised (Advertise="no" is not implemented): the
#   shortcut sits in the component with Target="[#file]" instead;
# - source files are found only by a path relative to the working directory, not by an absolute
#   one, nor through -I: paths are given relative to the directory wixl runs in.
# MajorUpgrade with DowngradeErrorMessage works as in WiX 3 (Upgrade rows for older and, detect
# only, newer versions; RemoveExistingProducts after InstallValidate; a launch condition), and so
# do Upgrade/UpgradeVersion, Icon, ARPPRODUCTICON and a Shortcut's Icon.
find_program(RELAYTAP_WIXL wixl)
if(NOT RELAYTAP_WIXL)
  message(FATAL_ERROR "RELAYTAP_WINDOWS makes the Windows Installer packages with wixl: install "
                      "the package wixl (scripts/setup does)")
endif()

set(RELAYTAP_WXS ${PROJECT_SOURCE_DIR}/packaging/windows/relaytap.wxs)
set(RELAYTAP_ICO ${PROJECT_SOURCE_DIR}/app/icon/relaytap.ico)
# Names the product codes: each build of one version for one architecture is the same product,
# so a package made again installs as the one already there, not as another.
set(RELAYTAP_PRODUCT_CODE_NAMESPACE 19DFD0F9-1BB7-44C5-B17B-C8F8672A2AE3)

# The product code of that architecture's package of that version.
function(relaytap_windows_product_code arch version var)
  string(UUID code NAMESPACE ${RELAYTAP_PRODUCT_CODE_NAMESPACE}
         NAME "relaytap-${arch}-${version}" TYPE SHA1 UPPER)
  set(${var} ${code} PARENT_SCOPE)
endfunction()

# The architecture a Windows Installer package names for a build of the program (x86_64, i686).
function(relaytap_msi_arch arch var)
  if(arch STREQUAL "x86_64")
    set(${var} x64 PARENT_SCOPE)
  else()
    set(${var} x86 PARENT_SCOPE)
  endif()
endfunction()

# relaytap_windows_installer(<target> BUILD <x86_64|i686> VERSION <v> DIR <dir> RESULT <var>)
# Makes <dir>/relaytap-<v>-<x64|x86>.msi from that build's program, with the product code of
# that architecture and version, as a target of its own built with ALL; <var> is its path.
function(relaytap_windows_installer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BUILD;VERSION;DIR;RESULT" "")
  relaytap_msi_arch(${arg_BUILD} arch)
  relaytap_windows_product_code(${arch} ${arg_VERSION} productCode)
  set(msi ${arg_DIR}/relaytap-${arg_VERSION}-${arch}.msi)
  set(exe ${RELAYTAP_WINDOWS_DIR}/${arg_BUILD}/app/relaytap.exe)
  file(MAKE_DIRECTORY ${arg_DIR})
  file(RELATIVE_PATH program ${arg_DIR} ${exe})
  file(RELATIVE_PATH icon ${arg_DIR} ${RELAYTAP_ICO})
  add_custom_command(OUTPUT ${msi}
    COMMAND ${RELAYTAP_WIXL} -a ${arch} -D Arch=${arch} -D Version=${arg_VERSION}
            -D ProductCode=${productCode} -D Program=${program} -D Icon=${icon}
            -o ${msi} ${RELAYTAP_WXS}
    DEPENDS ${RELAYTAP_WXS} ${RELAYTAP_ICO} ${exe} relaytap_windows_${arg_BUILD}
    WORKING_DIRECTORY ${arg_DIR}
    COMMENT "Making the Windows Installer package ${msi}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${msi})
  add_dependencies(${target} relaytap_windows_${arg_BUILD})
  set(${arg_RESULT} ${msi} PARENT_SCOPE)
endfunction()

foreach(arch x86_64 i686)
  relaytap_msi_arch(${arch} msiArch)
  relaytap_windows_installer(relaytap_msi_${msiArch} BUILD ${arch} VERSION ${PROJECT_VERSION}
    DIR ${RELAYTAP_WINDOWS_DIR}/${arch} RESULT RELAYTAP_WINDOWS_INSTALLER_${msiArch})
endforeach()

# The upgrade code and the program's component code the source fixes for `arch`, as wixl reads
# them: the test looks for them in what an uninstall leaves.
function(relaytap_windows_installer_codes arch upgradeVar componentVar)
  execute_process(
    COMMAND ${RELAYTAP_WIXL} -E -D Arch=${arch} -D Version=0.0.0
            -D ProductCode=00000000-0000-0000-0000-000000000000 -D Program=relaytap.exe
            -D Icon=relaytap.ico ${RELAYTAP_WXS}
    OUTPUT_VARIABLE source RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0
     OR NOT source MATCHES "<Product [^>]*UpgradeCode=\"([0-9A-F-]+)\"")
    message(FATAL_ERROR "wixl could not read ${RELAYTAP_WXS} for ${arch}: ${errors}")
  endif()
  set(${upgradeVar} ${CMAKE_MATCH_1} PARENT_SCOPE)
  if(NOT source MATCHES "<Component Id=\"Program\" Guid=\"([0-9A-F-]+)\"")
    message(FATAL_ERROR "no component Program in ${RELAYTAP_WXS} for ${arch}")
  endif()
  set(${componentVar} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

if(BUILD_TESTING)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/wine/installer
                   ${CMAKE_BINARY_DIR}/tests/wine/installer)
endif()
