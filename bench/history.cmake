# One step through the current page's history (rebuilding a page of thirty
# objects from its snapshot) against the model alone reading the snapshot;
# a change that changes nothing against its opening.
add_executable(history_bench ${CMAKE_CURRENT_LIST_DIR}/history_bench.cpp)
target_link_libraries(history_bench PRIVATE benchmark::benchmark textcalendar pageobjects)
photobook_use_session_pch(history_bench)
