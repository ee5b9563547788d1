photobook_add_bench(thumbs_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/thumbs_bench.cpp
    LIBS server labserver_core PkgConfig::LIBZIP)
