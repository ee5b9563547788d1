photobook_add_bench(server_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_bench.cpp LIBS server PkgConfig::CRYPTOPP)
photobook_add_bench(loaddocpack_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/loaddocpack_bench.cpp
    LIBS server labserver_core PkgConfig::LIBZIP)
