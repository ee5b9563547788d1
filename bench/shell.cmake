# Start-up time of the program to the start screen's first Init against an
# in-process laboratory, against a small program of its own that shows an
# empty Qt main window (shell_bench_floor); the benchmark runs itself as the
# child that starts up, so it has a main of its own.
add_executable(shell_bench_floor ${CMAKE_CURRENT_LIST_DIR}/emptywindow.cpp)
target_link_libraries(shell_bench_floor PRIVATE Qt6::Widgets)
add_executable(shell_bench ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp)
target_link_libraries(shell_bench PRIVATE benchmark::benchmark programwindows labserver_core)
target_compile_definitions(shell_bench PRIVATE PHOTOBOOK_DEMO_STORE="${PROJECT_SOURCE_DIR}/demo/store"
                                               PHOTOBOOK_EMPTY_WINDOW="$<TARGET_FILE:shell_bench_floor>")
add_dependencies(shell_bench shell_bench_floor)
target_precompile_headers(shell_bench REUSE_FROM foundation)
