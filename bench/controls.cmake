# A page of ten photos painted by their controls through the scene, against
# QPainter drawing the same ten pictures at the same places and sizes.
add_executable(controls_bench ${CMAKE_CURRENT_LIST_DIR}/controls_bench.cpp)
target_link_libraries(controls_bench PRIVATE benchmark::benchmark textcalendar pageobjects)
photobook_use_session_pch(controls_bench)
