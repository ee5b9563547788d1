# Twelve calendar months generated and drawn at print resolution, and only
# measured, next to a bare QPainter loop drawing the same header, grid lines
# and cell texts as the floor. Fonts want an application object.
add_executable(calendar_bench ${CMAKE_CURRENT_LIST_DIR}/calendar_bench.cpp)
target_link_libraries(calendar_bench PRIVATE benchmark::benchmark textcalendar Qt6::Gui Qt6::Widgets)
target_precompile_headers(calendar_bench REUSE_FROM foundation)
