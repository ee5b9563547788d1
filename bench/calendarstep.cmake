# The calendar options step with a personal list of 1,000 and 5,000 events:
# choosing the list, closing the event lists dialog, changing the holidays,
# stepping the year and the step's part of going on to the designer, each
# against showing the list's lines alone.
add_executable(calendarstep_bench ${CMAKE_CURRENT_LIST_DIR}/calendarstep_bench.cpp)
target_link_libraries(calendarstep_bench PRIVATE benchmark::benchmark wizard Qt6::Test)
photobook_use_session_pch(calendarstep_bench)
