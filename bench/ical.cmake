# An iCalendar file of 10,000 events imported into a personal list, against
# splitting the same file into lines and cutting each at its first colon.
add_executable(ical_bench ${CMAKE_CURRENT_LIST_DIR}/ical_bench.cpp)
target_link_libraries(ical_bench PRIVATE benchmark::benchmark wizard)
photobook_use_session_pch(ical_bench)
