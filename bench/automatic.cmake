# The automatic book's photo panel gathering 500 photos plus one advice of
# 40 fillings, against reading each photo's header and EXIF block with
# libjpeg-turbo; the 40 fillings are timed apart as well.
add_executable(automatic_bench ${CMAKE_CURRENT_LIST_DIR}/automatic_bench.cpp)
target_link_libraries(automatic_bench PRIVATE benchmark::benchmark wizard PkgConfig::LIBJPEG)
photobook_use_session_pch(automatic_bench)
