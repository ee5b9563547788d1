# Start-up time of the program against an empty window; it runs itself as the
# child that starts up, so it has a main of its own.
add_executable(shell_bench ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp)
target_link_libraries(shell_bench PRIVATE benchmark::benchmark photobookstartup)
target_precompile_headers(shell_bench REUSE_FROM foundation)
