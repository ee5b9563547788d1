# The photo source browser's listing of 5,000 files with its first page,
# against listing and sorting them with QDir and QCollator; and a resource
# gallery's block of 50 cached pictures until painted, against
# libjpeg-turbo's scaled decode of the 50 files.
add_executable(photosources_bench ${CMAKE_CURRENT_LIST_DIR}/photosources_bench.cpp)
target_link_libraries(photosources_bench PRIVATE benchmark::benchmark galleries PkgConfig::LIBJPEG)
photobook_use_session_pch(photosources_bench)
target_include_directories(photosources_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/foundation)
