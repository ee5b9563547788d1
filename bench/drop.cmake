# A photo dragged over a page of ten photos: the preview built on enter and
# undone on leave, against decoding the picture, one crop and one drawing.
# A template's preview switching halves of a spread of ten photos, against
# rebuilding the page from its saved element.
add_executable(drop_bench ${CMAKE_CURRENT_LIST_DIR}/drop_bench.cpp)
target_link_libraries(drop_bench PRIVATE benchmark::benchmark pageobjects)
# The template pages its tests build.
target_include_directories(drop_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/pageobjects)
photobook_use_session_pch(drop_bench)
