photobook_add_bench(server_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_bench.cpp LIBS server PkgConfig::CRYPTOPP)
