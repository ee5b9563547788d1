# The finishes step's Init for a finish of 30 categories of 20 options and
# the theme step's Init for 200 main themes, each against making the same
# number of list buttons with the main window's CreaBut alone.
add_executable(wizardsteps_bench ${CMAKE_CURRENT_LIST_DIR}/wizardsteps_bench.cpp)
target_link_libraries(wizardsteps_bench PRIVATE benchmark::benchmark wizard)
photobook_use_session_pch(wizardsteps_bench)
