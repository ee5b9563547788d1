# A page of masked and framed photos rendered from the scene, against the
# same pictures drawn with QPainter alone.
add_executable(maskframe_bench ${CMAKE_CURRENT_LIST_DIR}/maskframe_bench.cpp)
target_link_libraries(maskframe_bench PRIVATE benchmark::benchmark pageobjects)
photobook_use_session_pch(maskframe_bench)
