# Third-party code, all from Debian packages (scripts/setup.sh installs them).

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZENTAR_UCD /usr/share/unicode CACHE PATH "Unicode Character Database folder (Debian unicode-data)")

# Header-only libraries reach our code through a narrow folder of links, never /usr/include as a
# whole: the MinGW build must not see Linux system headers.
set(ZENTAR_HDR ${CMAKE_BINARY_DIR}/hdr)
file(MAKE_DIRECTORY ${ZENTAR_HDR})
foreach(h nlohmann stb)
  if(NOT EXISTS ${ZENTAR_HDR}/${h})
    file(CREATE_LINK /usr/include/${h} ${ZENTAR_HDR}/${h} SYMBOLIC)
  endif()
endforeach()
add_library(zentar_headers INTERFACE)
target_include_directories(zentar_headers SYSTEM INTERFACE ${ZENTAR_HDR})

# GoogleTest is built from Debian's sources for both targets.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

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
