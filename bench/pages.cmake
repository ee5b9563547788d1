# Adding 20 spreads from a template against loading the same 20 template
# pages; the template gallery's column of a 300-page collection until painted
# against decoding its 300 thumbnails; a product change of a 60-page book.
add_executable(pages_bench ${CMAKE_CURRENT_LIST_DIR}/pages_bench.cpp)
target_link_libraries(pages_bench PRIVATE benchmark::benchmark designer)
photobook_use_session_pch(pages_bench)
