# The page strip redrawing every thumbnail of a 100-page book against the
# same pages drawn straight into 768-pixel pictures; a burst of ten edits
# and one undo on a page of thirty objects.
add_executable(pagestrip_bench ${CMAKE_CURRENT_LIST_DIR}/pagestrip_bench.cpp)
target_link_libraries(pagestrip_bench PRIVATE benchmark::benchmark designer)
photobook_use_session_pch(pagestrip_bench)
