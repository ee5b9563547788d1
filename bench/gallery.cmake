# "Mis fotos" over 2,000 large photos: a block of 50 until every thumbnail
# has arrived from the image loader, against libjpeg-turbo's scaled decode
# of the same files on one core.
add_executable(gallery_bench ${CMAKE_CURRENT_LIST_DIR}/gallery_bench.cpp)
target_link_libraries(gallery_bench PRIVATE benchmark::benchmark galleries PkgConfig::LIBJPEG)
target_include_directories(gallery_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/foundation)
photobook_use_session_pch(gallery_bench)
