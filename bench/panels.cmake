# The property panels on the designer: a crop rectangle dragged in the image
# panel over a 24-megapixel photo's working copy, each step until the box is
# repainted, against the same crops rendered by TCrop.Apply alone; characters
# typed into a 2,000-character text through the text panel, each until the
# box is repainted, against DrawTextInRect of each state.
add_executable(panels_bench ${CMAKE_CURRENT_LIST_DIR}/panels_bench.cpp)
target_link_libraries(panels_bench PRIVATE benchmark::benchmark properties designer)
photobook_use_session_pch(panels_bench)
