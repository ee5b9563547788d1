# The designer's page switch until the view has repainted, against a bare
# scene refilled with as many pictures and rendered at the view's size; and
# the opening of a saved 100-page book against the document reading it.
add_executable(designer_bench ${CMAKE_CURRENT_LIST_DIR}/designer_bench.cpp)
target_link_libraries(designer_bench PRIVATE benchmark::benchmark designer)
photobook_use_session_pch(designer_bench)
