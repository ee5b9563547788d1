# Thumbnail jobs through the session's image loader, queue to callback on the
# main thread, next to libjpeg-turbo's scaled decode of the same files.
add_executable(workers_bench ${CMAKE_CURRENT_LIST_DIR}/workers_bench.cpp)
target_link_libraries(workers_bench PRIVATE benchmark::benchmark session PkgConfig::LIBJPEG PkgConfig::ZLIB Qt6::Gui)
target_precompile_headers(workers_bench REUSE_FROM foundation)
# The photos are made with the tests' JPEG writer.
target_include_directories(workers_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/foundation)
