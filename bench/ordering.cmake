# The order window's entry for a product of 30 finishes of 10 options,
# against as many bare price calculations with ready option lists.
add_executable(ordering_bench ${CMAKE_CURRENT_LIST_DIR}/ordering_bench.cpp)
target_link_libraries(ordering_bench PRIVATE benchmark::benchmark ordering)
photobook_use_session_pch(ordering_bench)
