# "Mis listas de eventos" with an iCalendar file of 1,000, 2,000 and 5,000
# events: the import through the window until it has painted, and the trash
# of one line of the list, each against the iCalendar reader alone reading
# the same file.
add_executable(eventlists_bench ${CMAKE_CURRENT_LIST_DIR}/eventlists_bench.cpp)
target_link_libraries(eventlists_bench PRIVATE benchmark::benchmark wizard Qt6::Test)
photobook_use_session_pch(eventlists_bench)
