# The retouch editor's preview of a 24-megapixel photo's working copy with
# three red-eye marks, enhancement, sepia, brightness and blur, against the
# same effects applied alone to the same bitmap.
add_executable(retouch_bench ${CMAKE_CURRENT_LIST_DIR}/retouch_bench.cpp)
target_link_libraries(retouch_bench PRIVATE benchmark::benchmark properties)
photobook_use_session_pch(retouch_bench)
