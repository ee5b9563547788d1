# Opening a project into editable pages against the model reading it alone,
# and switching the current page. The graphics items want an application
# object, so the program has a main of its own.
add_executable(pageobjects_bench ${CMAKE_CURRENT_LIST_DIR}/pageobjects_bench.cpp)
target_link_libraries(pageobjects_bench PRIVATE benchmark::benchmark textcalendar pageobjects)
photobook_use_session_pch(pageobjects_bench)
