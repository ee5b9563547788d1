# The automatic book's photo panel gathering 500 photos plus one advice of
# 40 fillings, against decoding the same photos with the image loader's
# scaled decode; the 40 fillings are timed apart as well.
add_executable(automatic_bench ${CMAKE_CURRENT_LIST_DIR}/automatic_bench.cpp)
target_link_libraries(automatic_bench PRIVATE benchmark::benchmark wizard)
photobook_use_session_pch(automatic_bench)
