# Adding a selection of 5,000 listed photos to 20 selections of 5,000 (the
# check for an equal selection, the new selection, the distinct count, the
# page list and the recommendation) against inserting the 105,000 file names
# into a QSet once; and the selection panel's page of 50 thumbnails.
add_executable(imageselection_bench ${CMAKE_CURRENT_LIST_DIR}/imageselection_bench.cpp)
target_link_libraries(imageselection_bench PRIVATE benchmark::benchmark wizard)
photobook_use_session_pch(imageselection_bench)
