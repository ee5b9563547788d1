# Exporting a 100-page project (300 pictures) into its archive, against
# libzip writing the same files stored without encryption; and importing it.
add_executable(projectarchive_bench ${CMAKE_CURRENT_LIST_DIR}/projectarchive_bench.cpp)
target_link_libraries(projectarchive_bench PRIVATE benchmark::benchmark ordering PkgConfig::LIBZIP)
photobook_use_session_pch(projectarchive_bench)
