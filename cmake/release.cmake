# Release builds (ZENTAR_RELEASE=ON, made by scripts/release.sh): the publisher's update key is
# required, and nothing of the building machine gets into the program, so that two builds of
# one commit in two folders give the same bytes:
#  - source and build folders are mapped to fixed names in __FILE__, macros and debug
#    information (-ffile-prefix-map covers -fmacro-prefix-map and -fdebug-prefix-map);
#  - the linker writes no link time into the PE header (binutils then takes the commit's time
#    from SOURCE_DATE_EPOCH, so the header shows when the release's commit was made);
#  - the build runs with SOURCE_DATE_EPOCH set to the commit's time (scripts/release.sh), which
#    GCC uses for __DATE__ and __TIME__ should any code ever use them.
# Static archives are already deterministic with Debian's binutils (ar D by default).
include_guard(GLOBAL)

if(NOT ZENTAR_RELEASE)
  return()
endif()

string(TOLOWER "${ZENTAR_UPDATE_PUBKEY}" zentar_key_lower)
if(zentar_key_lower STREQUAL ZENTAR_PLACEHOLDER_PUBKEY)
  message(FATAL_ERROR
    "A release needs the publisher's update key: the built-in one is a placeholder whose private "
    "half nobody has, so the launcher could never update itself. Make a key pair with "
    "scripts/release-key.sh and pass its public half as ZENTAR_UPDATE_PUBKEY=...")
endif()
if(NOT ZENTAR_UPDATE_PUBKEY MATCHES "^04[0-9a-fA-F]+$")
  message(FATAL_ERROR "ZENTAR_UPDATE_PUBKEY must be 130 hex digits starting with 04 (the form "
                      "scripts/release-key.sh prints), not \"${ZENTAR_UPDATE_PUBKEY}\"")
endif()
string(LENGTH "${ZENTAR_UPDATE_PUBKEY}" zentar_key_length)
if(NOT zentar_key_length EQUAL 130)
  message(FATAL_ERROR "ZENTAR_UPDATE_PUBKEY must be 130 hex digits, not ${zentar_key_length}")
endif()
if(NOT ZENTAR_API_BASE MATCHES "^https?://[^/]" OR ZENTAR_API_BASE MATCHES "/$")
  message(FATAL_ERROR "ZENTAR_API_BASE must be an origin such as https://cs16.example.ru, "
                      "written with its scheme in lower case and without a trailing slash, not "
                      "\"${ZENTAR_API_BASE}\"")
endif()

# The source folder first and the build folder last: GCC tries the last given map first, and a
# build folder inside the source tree must become "build", not "./build/release".
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
