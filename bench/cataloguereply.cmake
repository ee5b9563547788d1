photobook_add_bench(catalogue_reply_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_reply_bench.cpp
    LIBS server labserver_core PkgConfig::PUGIXML)
