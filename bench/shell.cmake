# Start-up time of the program to the start screen's first Init against an
# in-process laboratory, against an empty window; it runs itself as the
# child that starts up, so it has a main of its own.
add_executable(shell_bench ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp)
target_link_libraries(shell_bench PRIVATE benchmark::benchmark programwindows labserver_core)
target_compile_definitions(shell_bench PRIVATE PHOTOBOOK_DEMO_STORE="${PROJECT_SOURCE_DIR}/demo/store")
target_precompile_headers(shell_bench REUSE_FROM foundation)
