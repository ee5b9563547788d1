photobook_add_bench(resources_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/resources_bench.cpp
    LIBS server labserver_core)
