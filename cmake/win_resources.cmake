# Windows resources of our programs (icon, application manifest, version information from the
# project's version) and the shipped file's debug information kept aside: after linking, the
# debug sections go into "<program>.debug" beside it, the program itself is stripped and names
# that file in a .gnu_debuglink section, so a crash address can still be turned into a function
# and a line with the matching .debug file.
include_guard(GLOBAL)

if(NOT WIN32)
  # Only Windows programs carry resources; elsewhere this does nothing.
  function(zentar_windows_resources target)
  endfunction()
  return()
endif()

enable_language(RC)

# Line tables and function names (-g1) for a program and every library of ours it links: enough
# for crash analysis, and none of it stays in the shipped file. Other programs linking the same
# libraries (the test binary) keep their own sources without.
function(zentar_debug_lines target)
  get_property(done GLOBAL PROPERTY ZENTAR_DEBUG_LINES)
  if(target IN_LIST done)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY ZENTAR_DEBUG_LINES ${target})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE -g1)
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS libs)
    if(TARGET ${lib} AND lib MATCHES "^zentar_")
      zentar_debug_lines(${lib})
    endif()
  endforeach()
endfunction()

set(ZENTAR_ASSETS ${CMAKE_CURRENT_LIST_DIR}/../assets)
cmake_path(NORMAL_PATH ZENTAR_ASSETS)
# The manifest with the project's version in its four-part form; the resource compiler finds it
# in gen/rc before assets/.
set(ZENTAR_MANIFEST_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
configure_file(${ZENTAR_ASSETS}/zentar.manifest.in ${CMAKE_BINARY_DIR}/gen/rc/zentar.manifest @ONLY)

# zentar_windows_resources(target): compiles assets/zentar.rc into the target with its own file
# name in the version information, and splits off its debug information after each link.
function(zentar_windows_resources target)
  set(rc ${CMAKE_BINARY_DIR}/gen/rc/${target}/resources.rc)
  # The version numbers come from project(); the file name from the target.
  file(GENERATE OUTPUT ${rc} CONTENT
"// Generated for ${target}: the version and file name of assets/zentar.rc's version information.
#define ZENTAR_RC_MAJOR ${PROJECT_VERSION_MAJOR}
#define ZENTAR_RC_MINOR ${PROJECT_VERSION_MINOR}
#define ZENTAR_RC_PATCH ${PROJECT_VERSION_PATCH}
#define ZENTAR_RC_VERSION \"${PROJECT_VERSION}\"
#define ZENTAR_RC_NAME \"$<TARGET_FILE_BASE_NAME:${target}>\"
#define ZENTAR_RC_FILE \"$<TARGET_FILE_NAME:${target}>\"
#include \"zentar.rc\"
")
  set_source_files_properties(${rc} PROPERTIES
    GENERATED TRUE
    INCLUDE_DIRECTORIES "${CMAKE_BINARY_DIR}/gen/rc;${ZENTAR_ASSETS}"
    OBJECT_DEPENDS "${ZENTAR_ASSETS}/zentar.rc;${ZENTAR_ASSETS}/icon.ico;${CMAKE_BINARY_DIR}/gen/rc/zentar.manifest")
  target_sources(${target} PRIVATE ${rc})
  zentar_debug_lines(${target})

  set(exe $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${exe} ${exe}.debug
    COMMAND ${CMAKE_STRIP} --strip-debug --strip-unneeded ${exe}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${exe}.debug ${exe}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Keeping ${target}'s debug information in $<TARGET_FILE_NAME:${target}>.debug"
    VERBATIM)
endfunction()
