# Third-party code, all from Debian packages (scripts/setup.sh installs them).

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZENTAR_UCD /usr/share/unicode CACHE PATH "Unicode Character Database folder (Debian unicode-data)")

# Header-only libraries reach our code through a narrow folder of links, never their include
# folder as a whole: the MinGW build must not see Linux system headers. Each folder is found on
# the build machine and kept in the cache, so another place can be given with -D (when
# cross-building the system paths are the target's, hence the usual place as a last resort).
find_path(ZENTAR_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          DOC "Folder holding nlohmann/json.hpp (Debian nlohmann-json3-dev)")
find_path(ZENTAR_STB_INCLUDE stb/stb_image.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          DOC "Folder holding stb/stb_image.h (Debian libstb-dev)")
foreach(v ZENTAR_NLOHMANN_INCLUDE ZENTAR_STB_INCLUDE)
  if(NOT ${v})
    message(FATAL_ERROR "${v} not found: install the package (scripts/setup.sh) or set -D${v}=...")
  endif()
endforeach()
set(ZENTAR_HDR ${CMAKE_BINARY_DIR}/hdr)
file(MAKE_DIRECTORY ${ZENTAR_HDR})
foreach(pair "nlohmann|${ZENTAR_NLOHMANN_INCLUDE}" "stb|${ZENTAR_STB_INCLUDE}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 h)
  list(GET pair 1 dir)
  # Made again on every configure, so a changed cache variable takes effect.
  file(REMOVE ${ZENTAR_HDR}/${h})
  file(CREATE_LINK ${dir}/${h} ${ZENTAR_HDR}/${h} SYMBOLIC)
endforeach()
add_library(zentar_headers INTERFACE)
target_include_directories(zentar_headers SYSTEM INTERFACE ${ZENTAR_HDR})

# GoogleTest is built from Debian's sources for both targets.
find_path(ZENTAR_GTEST_SOURCE CMakeLists.txt HINTS /usr/src/googletest NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH DOC "GoogleTest's source tree (Debian googletest)")
if(NOT ZENTAR_GTEST_SOURCE OR NOT EXISTS ${ZENTAR_GTEST_SOURCE}/googletest/include/gtest/gtest.h)
  message(FATAL_ERROR "GoogleTest sources not found: install the package (scripts/setup.sh) or "
                      "set -DZENTAR_GTEST_SOURCE=...")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZENTAR_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(WIN32)
  set(ZENTAR_PLATFORM_LIBS winhttp ws2_32 bcrypt crypt32 shell32 ole32 advapi32 user32)
else()
  find_package(CURL REQUIRED)
  find_package(OpenSSL REQUIRED)
  find_package(Threads REQUIRED)
  set(ZENTAR_PLATFORM_LIBS CURL::libcurl OpenSSL::Crypto Threads::Threads)
endif()
# On Windows zlib links statically: the programs must stay single files.
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
