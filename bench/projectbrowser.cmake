# The project browser's list over 300 saved projects of 60 pages, against
# parsing the same files with pugixml and listing the same folders; and the
# details of a 100-page project with its thumbnail pack.
add_executable(projectbrowser_bench ${CMAKE_CURRENT_LIST_DIR}/projectbrowser_bench.cpp)
target_link_libraries(projectbrowser_bench PRIVATE benchmark::benchmark ordering PkgConfig::PUGIXML)
photobook_use_session_pch(projectbrowser_bench)
