# The cover step opening a category of 200 designs (its pack of 200 JPEG
# pictures unpacked and the design buttons made) against reading the pack,
# writing the pictures with plain file I/O and decoding them at button size.
add_executable(coverstep_bench ${CMAKE_CURRENT_LIST_DIR}/coverstep_bench.cpp)
target_link_libraries(coverstep_bench PRIVATE benchmark::benchmark wizard)
photobook_use_session_pch(coverstep_bench)
