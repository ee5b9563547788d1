# A photo dragged over a page of ten photos: the preview built on enter and
# undone on leave, against decoding the picture, one crop and one drawing.
add_executable(drop_bench ${CMAKE_CURRENT_LIST_DIR}/drop_bench.cpp)
target_link_libraries(drop_bench PRIVATE benchmark::benchmark pageobjects)
photobook_use_session_pch(drop_bench)
