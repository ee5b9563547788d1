# The price box's price of a product of 20 finishes over a 100-page
# template list, against the session's price given the same option list.
add_executable(wizard_bench ${CMAKE_CURRENT_LIST_DIR}/wizard_bench.cpp)
target_link_libraries(wizard_bench PRIVATE benchmark::benchmark wizard)
photobook_use_session_pch(wizard_bench)
