# The photo folder panel of an automatic book: Init over 500 photos (gather,
# measure, camera data, date order, the first page) against reading each
# photo's header and EXIF block with libjpeg-turbo.
add_executable(photofolder_bench ${CMAKE_CURRENT_LIST_DIR}/photofolder_bench.cpp)
target_link_libraries(photofolder_bench PRIVATE benchmark::benchmark wizard PkgConfig::EXIV2 PkgConfig::LIBJPEG)
photobook_use_session_pch(photofolder_bench)
