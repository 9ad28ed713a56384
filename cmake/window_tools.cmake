# The Windows programs around the launcher's window: resources for zentar-cli, the window lister
# the window tests read the launcher's widgets with (tools/wintree), and the bare window and
# first-frame timer of the window benchmarks (bench/).
if(NOT WIN32)
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/win_resources.cmake)
zentar_windows_resources(zentar-cli)

add_executable(wintree ${CMAKE_SOURCE_DIR}/tools/wintree/wintree.cpp)
target_compile_options(wintree PRIVATE ${ZENTAR_WARNINGS})
# The widgets' names come from the window tree itself (app/window_tree.h).
target_link_libraries(wintree PRIVATE zentar_shell)
set_target_properties(wintree PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/wintree)

add_executable(barewin WIN32 ${CMAKE_SOURCE_DIR}/tools/barewin/barewin.cpp)
target_compile_options(barewin PRIVATE ${ZENTAR_WARNINGS})
set_target_properties(barewin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/barewin)

add_executable(firstframe ${CMAKE_SOURCE_DIR}/bench/firstframe_win.cpp)
target_compile_options(firstframe PRIVATE ${ZENTAR_WARNINGS})
set_target_properties(firstframe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
