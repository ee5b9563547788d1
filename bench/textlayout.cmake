# The text layout of text boxes, cold and warm, next to one QTextLayout pass
# over the same text as the floor. It makes its own application object.
add_executable(textlayout_bench ${CMAKE_CURRENT_LIST_DIR}/textlayout_bench.cpp)
target_link_libraries(textlayout_bench PRIVATE benchmark::benchmark textcalendar Qt6::Gui Qt6::Widgets)
target_precompile_headers(textlayout_bench REUSE_FROM foundation)
