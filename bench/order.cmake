# The order request for a 40 MB thumbnail pack sent to the labserver,
# against Base64 of the same bytes and one bare libcurl PUT of that text.
add_executable(order_bench ${CMAKE_CURRENT_LIST_DIR}/order_bench.cpp)
target_link_libraries(order_bench PRIVATE benchmark::benchmark ordering labserver_core PkgConfig::CURL)
photobook_use_session_pch(order_bench)
