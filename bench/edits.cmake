# One edit on a page of thirty shadowed objects with six calendars, and
# adding one shadowed photo to it, against the same on the same page
# without shadows.
add_executable(edit_bench ${CMAKE_CURRENT_LIST_DIR}/edit_bench.cpp)
target_link_libraries(edit_bench PRIVATE benchmark::benchmark textcalendar pageobjects)
photobook_use_session_pch(edit_bench)
