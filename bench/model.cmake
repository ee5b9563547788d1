photobook_add_bench(model_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_bench.cpp LIBS model)
photobook_add_bench(document_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/document_bench.cpp LIBS model)
