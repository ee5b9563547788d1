# The save of a 100-page project on disk against writing the document and
# encoding the strip's pictures, and the order's 800-pixel page pictures
# against rendering and encoding the pages at that width.
add_executable(designersave_bench ${CMAKE_CURRENT_LIST_DIR}/designersave_bench.cpp)
target_link_libraries(designersave_bench PRIVATE benchmark::benchmark designer)
photobook_use_session_pch(designersave_bench)
