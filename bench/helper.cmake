# The installer helper library: replacing the icon of a 50 MB program with a
# 1 MB icon, against copying the program; reading a data trailer with a
# 20 MB archive, against zlib and libzip unpacking it alone.
add_executable(helper_bench ${CMAKE_CURRENT_LIST_DIR}/helper_bench.cpp)
target_link_libraries(helper_bench PRIVATE benchmark::benchmark photobookhelper_objects Qt6::Core Qt6::Gui PkgConfig::ZLIB
                      PkgConfig::LIBZIP)
# The programs its tests build.
target_include_directories(helper_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/helper ${PROJECT_SOURCE_DIR}/tests/server)
target_precompile_headers(helper_bench REUSE_FROM foundation)
